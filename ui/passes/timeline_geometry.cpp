/*
 * Maps pass times and elevations to chart points and derives the timeline's layout and navigation
 * rules from plain numbers. timeToX is the one time mapping: nowMarkerX, passCurvePoints and
 * hitTestPass all go through it, so they line up only when given the same start, totalTime and
 * width. The window's width in hours is held to kMinHours..kMaxHours by clampHours, the zoom steps
 * and pinchHours. ScrollAccumulator is the only piece that keeps state between calls: a running
 * wheel sum.
 */
#include "ui/passes/timeline_geometry.h"

#include <algorithm>
#include <cmath>

#include "catalog/satellite.h"
#include "base/numeric_text.h"

namespace zelvane::timeline {

double timeToX(Date t, Date start, double totalTime, double width)
{
    // No clamping: instants before start give negative x, and those after the window give x past
    // width. Example: 6 h into a 24 h window 960 wide gives 240.
    return t.timeIntervalSince(start) / totalTime * width;
}

double elevationToY(double elevation, double height)
{
    // Example: height 196 leaves a span of 180, so 45° lands at 8 + 90 = 98 and 0° at 188.
    return kChartPad + (height - 2.0 * kChartPad) * (1.0 - elevation / 90.0);
}

double clampHours(double hours)
{
    // A NaN input comes out as kMaxHours, because std::min returns its first argument when the
    // comparison fails.
    return std::max(kMinHours, std::min(kMaxHours, hours));
}

// Only the bound in the direction of travel is applied, so hours should already lie within 2..48.
double zoomedIn(double hours) { return std::max(kMinHours, hours - 1.0); }

double zoomedOut(double hours) { return std::min(kMaxHours, hours + 1.0); }

Date startForNow(Date now, double hours)
{
    // Example: a 24 h window starts 6 h before now, so now stands at width / 4.
    return now.addingTimeInterval(-hours * 0.25 * 3600.0);
}

double pinchHours(double magnification)
{
    // Set from 12 hours, not from the width before the pinch.
    return clampHours(12.0 / magnification);
}

Date draggedStart(Date dragStartTime, double translationX, double width, double totalTime)
{
    // A zero or negative width or window, or a non-finite translation, keeps the start where the
    // drag began instead of dividing by zero.
    if (!(width > 0.0) || !(totalTime > 0.0) || !std::isfinite(translationX)) {
        return dragStartTime;
    }
    const double pointsPerSecond = width / totalTime;
    // Dragging right moves the start earlier. Example: 960 points over 86400 s; a +96 point drag
    // moves the start back 8640 s (2.4 h).
    return dragStartTime.addingTimeInterval(-translationX / pointsPerSecond);
}

std::optional<int> ScrollAccumulator::add(double delta)
{
    // A non-finite delta is dropped so that it cannot poison the running sum.
    if (!std::isfinite(delta)) {
        return std::nullopt;
    }
    sum_ += delta;
    // Example: deltas of 1.2 three times reach 3.6 on the third call, which returns +1 and resets
    // the sum. The 0.6 overshoot is discarded, and even a delta of 10 yields a single step.
    if (std::abs(sum_) < kThreshold) {
        return std::nullopt;
    }
    const int step = sum_ > 0.0 ? 1 : -1;
    sum_ = 0.0;
    return step;
}

double bestHourStep(double hoursVisible)
{
    if (hoursVisible <= 4.0) {
        return 0.5;
    }
    if (hoursVisible <= 12.0) {
        return 1.0;
    }
    if (hoursVisible <= 24.0) {
        return 2.0;
    }
    return 4.0;
}

double minorHourStep(double hoursVisible)
{
    if (hoursVisible <= 12.0) {
        // The minor step is five minutes.
        return 1.0 / 12.0;
    }
    if (hoursVisible <= 24.0) {
        return 0.25;
    }
    return 0.5;
}

std::vector<Tick> timeTicks(double hoursVisible)
{
    std::vector<Tick> ticks;
    // The window is held to 2..48 hours; anything else (or a non-finite
    // width) must not turn into an enormous tick count.
    if (!std::isfinite(hoursVisible) || hoursVisible < 0.0 || hoursVisible > 10.0 * kMaxHours) {
        return ticks;
    }
    const double major = bestHourStep(hoursVisible);
    const double minor = minorHourStep(hoursVisible);
    // The four extra ticks run past the right edge. Example: 24 h with 0.25 h minor steps gives
    // 100 ticks, from 0 to 24.75 h.
    const auto count = static_cast<int>(hoursVisible / minor) + 4;
    constexpr double oneSecond = 1.0 / 3600.0;
    ticks.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = i * minor;
        TickClass cls = TickClass::minor;
        // A tolerance of one second absorbs the rounding in i * minor, which is never exact for
        // 1/12. Example at 24 h: t = 2 is major, 1 is half and 0.25 is minor.
        if (std::abs(std::remainder(t, major)) < oneSecond) {
            cls = TickClass::major;
        } else if (std::abs(std::remainder(t, major / 2.0)) < oneSecond) {
            cls = TickClass::half;
        }
        ticks.push_back({t, cls});
    }
    return ticks;
}

const char* tickLabelPattern(double hoursVisible)
{
    // Past 24 hours a label's clock time can repeat, so the date is added.
    return hoursVisible <= 24.0 ? "HH:mm" : "MMM d HH:mm";
}

int elevationLabelStep(double height, double labelHeight)
{
    // Only multiples of 10°: a label between the grid lines would read as
    // the line's value.
    const double span = height - 2.0 * kChartPad;
    for (const int step : {10, 20, 30}) {
        // Example: a span of 180 with 30-point labels gives 20 points per 10°, too close, and 40
        // points per 20°, so the step is 20.
        if (span * step / 90.0 >= labelHeight) {
            return step;
        }
    }
    return 90;
}

std::vector<int> elevationLabelValues(double height, double labelHeight)
{
    const int step = elevationLabelStep(height, labelHeight);
    std::vector<int> values;
    // The loop stops before a value whose next step would pass 90. A step of 30 gives 0, 30, 60
    // and then the 90 added below; a step of 90 gives only 0 and 90.
    for (int el = 0; el + step <= 90; el += step) {
        values.push_back(el);
    }
    values.push_back(90);
    return values;
}

std::vector<ClockLabel> clockLabelPlacement(const std::vector<double>& tickXs, const std::vector<double>& widths,
                                            double width, double gap)
{
    // A tick computed a rounding error past the right edge still stands on it.
    const double rightEdge = width + 1e-6;
    std::vector<ClockLabel> labels(tickXs.size());
    std::vector<std::size_t> inside;
    // A tick without a matching width gets no label.
    for (std::size_t i = 0; i < tickXs.size() && i < widths.size(); ++i) {
        if (tickXs[i] >= 0.0 && tickXs[i] <= rightEdge) {
            inside.push_back(i);
        }
    }
    // Thinned by a whole step, not label by label: the labels that stay are
    // evenly spaced, and the first, the start time, is always one of them.
    const auto clearOfEachOther = [&](std::size_t k) {
        for (std::size_t j = 0; j + k < inside.size(); j += k) {
            const std::size_t a = inside[j];
            const std::size_t b = inside[j + k];
            // A pair clashes when a's right edge plus the gap passes b's left edge.
            if (tickXs[b] - widths[b] / 2.0 < tickXs[a] + widths[a] / 2.0 + gap) {
                return false;
            }
        }
        return true;
    };
    std::size_t k = 1;
    // Example: ticks 40 apart with labels 44 wide and a gap of 4 fail at k = 1 (18 < 26) but pass
    // at k = 2 (58 ≥ 26). If no k clears, k reaches inside.size() and only the first label is
    // drawn.
    while (k < inside.size() && !clearOfEachOther(k)) {
        ++k;
    }
    for (std::size_t j = 0; j < inside.size(); j += k) {
        const std::size_t i = inside[j];
        labels[i] = {true, tickXs[i] - widths[i] / 2.0};
    }
    return labels;
}

std::vector<bool> labelsWithoutOverlap(const std::vector<double>& centres,
                                       const std::vector<double>& widths, double gap)
{
    std::vector<bool> drawn(centres.size(), false);
    std::optional<double> lastRight;
    for (std::size_t i = 0; i < centres.size() && i < widths.size(); ++i) {
        const double left = centres[i] - widths[i] / 2.0;
        // A greedy choice, never revisited. Example: centres 0, 30 and 60, each 40 wide with a gap
        // of 8: the first is drawn, the second (left edge 10 < 28) is skipped and the third (40 ≥
        // 28) is drawn.
        if (!lastRight || left >= *lastRight + gap) {
            drawn[i] = true;
            lastRight = centres[i] + widths[i] / 2.0;
        }
    }
    return drawn;
}

std::optional<std::string> autoTrackLabel(double minElevation)
{
    // The negated comparison also rejects NaN.
    if (!(minElevation > 0.5)) {
        return std::nullopt;
    }
    const auto whole = truncateToInt64(minElevation);
    if (!whole) {
        return std::nullopt;
    }
    return "AUTO \u2265 " + std::to_string(*whole) + "\u00B0";
}

std::optional<double> nowMarkerX(Date now, Date start, double totalTime, double width)
{
    const double x = timeToX(now, start, totalTime, width);
    // Both edges count as inside.
    if (x >= 0.0 && x <= width) {
        return x;
    }
    return std::nullopt;
}

std::string passIdentifier(std::int64_t satId, Date riseTime)
{
    // Seconds since 2001-01-01 00:00:00 UTC.
    constexpr std::int64_t referenceNs = 978307200LL * 1000000000LL;
    // The offset is taken in integer nanoseconds before the conversion to double.
    const double seconds =
        static_cast<double>(riseTime.nanosecondsSince1970() - referenceNs) / 1e9;
    std::string text = formatShortest(seconds);
    // Whole-number text such as "700000000" gets ".0"; text that already has a point, an exponent
    // or an n is left as it is.
    if (text.find_first_of(".eEn") == std::string::npos) {
        text += ".0";
    }
    return std::to_string(satId) + "_" + text;
}

std::vector<CurvePoint> passCurvePoints(const PredictedPass& pass, Date start, double totalTime,
                                        double width, double pad, double plotHeight)
{
    std::vector<CurvePoint> points;
    const double x1 = timeToX(pass.riseTime, start, totalTime, width);
    const double x2 = timeToX(pass.setTime, start, totalTime, width);
    // Written so that a NaN (a zero-second window) also draws nothing.
    if (!(x2 >= 0.0) || !(x1 <= width) || !(x2 - x1 >= 1.0)) {
        return points;
    }
    const double baseline = pad + plotHeight;
    auto y = [&](double el) { return pad + plotHeight * (1.0 - el / 90.0); };
    points.reserve(pass.trackPoints.size() + 3);
    points.push_back({x1, baseline});
    // With fewer than two samples the outline is a triangle through the peak.
    if (pass.trackPoints.size() < 2) {
        points.push_back({timeToX(pass.peakTime, start, totalTime, width), y(pass.maxElevation)});
    } else {
        for (const PassPoint& sample : pass.trackPoints) {
            points.push_back({timeToX(sample.date, start, totalTime, width),
                              y(std::max(sample.elevation, 0.0))});
        }
    }
    points.push_back({x2, baseline});
    return points;
}

CurveStyle passCurveStyle(double maxElevation, bool isSelected, bool isHovered)
{
    // f is capped at 1 but has no floor at 0. Example: 45° gives f = 0.5, an outline opacity of
    // 0.7 and, when idle, a fill of 0.32.
    const double f = std::min(maxElevation / 90.0, 1.0);
    CurveStyle style;
    style.outlineOpacity = 0.5 + 0.4 * f;
    // Selection takes precedence over hover.
    if (isSelected) {
        style.fillOpacity = 0.55;
        style.outlineWidth = 2.0;
    } else if (isHovered) {
        style.fillOpacity = 0.5;
        style.outlineWidth = 1.5;
    } else {
        style.fillOpacity = 0.18 + 0.28 * f;
        style.outlineWidth = 1.0;
    }
    return style;
}

double passLabelPixelSize(double drawnWidth)
{
    if (drawnWidth > 80.0) {
        return 10.0;
    }
    if (drawnWidth > 40.0) {
        return 9.0;
    }
    return 7.0;
}

double passLabelCenterY(double maxElevation, double pad, double plotHeight)
{
    const double peakY = pad + plotHeight * (1.0 - maxElevation / 90.0);
    // Example: with a pad of 8, a plot height of 180 and a peak at 80°, the peak y is 28 and the
    // label stands at 16; at 90° it is held at 10.
    return std::max(peakY - 12.0, pad + 2.0);
}

std::optional<SatellitePass> hitTestPass(const std::vector<std::shared_ptr<Satellite>>& favourites,
                                         Date start, double totalTime, double width, double x)
{
    std::optional<SatellitePass> best;
    double bestElevation = -1.0;
    for (const auto& sat : favourites) {
        if (!sat) {
            continue;
        }
        for (const PredictedPass& pass : sat->passes) {
            const double x1 = timeToX(pass.riseTime, start, totalTime, width);
            const double x2 = timeToX(pass.setTime, start, totalTime, width);
            // The strict > keeps the earliest pass among equal maxima.
            if (x1 <= x && x <= x2 && pass.maxElevation > bestElevation) {
                best = SatellitePass{sat, pass};
                bestElevation = pass.maxElevation;
            }
        }
    }
    return best;
}

std::vector<SatellitePass> passesInPaintOrder(
    const std::vector<std::shared_ptr<Satellite>>& favourites)
{
    std::vector<SatellitePass> pairs;
    for (const auto& sat : favourites) {
        if (!sat) {
            continue;
        }
        for (const PredictedPass& pass : sat->passes) {
            pairs.emplace_back(sat, pass);
        }
    }
    // The stable sort keeps favourites order among equal maxima, so the highest pass is painted
    // last, on top, just as hitTestPass prefers it.
    std::stable_sort(pairs.begin(), pairs.end(), [](const SatellitePass& l, const SatellitePass& r) {
        return l.second.maxElevation < r.second.maxElevation;
    });
    return pairs;
}

} // namespace zelvane::timeline
