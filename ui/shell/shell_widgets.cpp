/*
 * Paints three small widgets: an outlined colour label, a picker whose closed face shortens its
 * entry, and a turning busy indicator. The badge draws its outline on top of QLabel's own
 * painting. The picker measures the room in the style's edit-field rectangle, picks the face text
 * from the entry's kept-end lengths, and works out its tooltip when one is asked for. The
 * spinner's timer runs only between show and hide, and each tick advances a step and repaints.
 */
#include "ui/shell/shell_widgets.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>

#include <algorithm>

namespace zelvane::shell {

OutlineBadge::OutlineBadge(int padX, int padY, double radius, double strokeOpacity, QWidget* parent)
    : QLabel(parent), radius_(radius), strokeOpacity_(strokeOpacity)
{
    setTextFormat(Qt::PlainText);
    setContentsMargins(padX, padY, padX, padY);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OutlineBadge::setBadge(const QString& text, const QColor& color)
{
    setText(text);
    // The stored colour drives the outline, and the palette's text colour drives the label text,
    // so the two match.
    color_ = color;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
    update();
}

void OutlineBadge::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor stroke = color_;
    // The outline's alpha is the colour's own alpha scaled by strokeOpacity_; for example, 0.4 on
    // an opaque colour gives 0.4.
    stroke.setAlphaF(static_cast<float>(stroke.alphaF() * strokeOpacity_));
    p.setPen(QPen(stroke, 0.5));
    p.setBrush(Qt::NoBrush);
    // Inset by half a pixel so the 0.5-wide stroke stays inside the widget's bounds.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

ElidingComboBox::ElidingComboBox(QWidget* parent) : QComboBox(parent) {}

QRect ElidingComboBox::textRect() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
}

// Keeps two pixels back from the edit field's width and never goes below zero.
int ElidingComboBox::textRoom() const { return std::max(0, textRect().width() - 2); }

QString ElidingComboBox::shownText() const
{
    const QString text = currentText();
    const QFontMetrics metrics = fontMetrics();
    const int room = textRoom();
    if (metrics.horizontalAdvance(text) <= room) {
        return text;
    }
    // The longest end that leaves room before it for at least "…".
    const int ellipsis = metrics.horizontalAdvance(QStringLiteral("\u2026"));
    for (const QVariant& length : currentData(keptEndsRole).toList()) {
        // Clamping keeps negative or oversized lengths within the text, and zero lengths are
        // skipped below.
        const qsizetype kept = std::clamp<qsizetype>(length.toInt(), 0, text.size());
        const QString end = text.right(kept);
        const int headRoom = room - metrics.horizontalAdvance(end);
        if (kept > 0 && headRoom >= ellipsis) {
            // The head is shortened into the room left after the end; for example, room 120 with
            // an end 70 wide leaves 50 for the head and its ellipsis.
            return metrics.elidedText(text.left(text.size() - kept), Qt::ElideRight, headRoom) + end;
        }
    }
    // Used when no listed end fits or no ends are given.
    return metrics.elidedText(text, Qt::ElideRight, room);
}

bool ElidingComboBox::event(QEvent* event)
{
    // Worked out when asked for: whether the face shortens the entry
    // changes with the width, the font and the entry chosen.
    if (event->type() == QEvent::ToolTip) {
        const QString text = currentText();
        // An empty tooltip when the entry fits, so none appears.
        setToolTip(fontMetrics().horizontalAdvance(text) > textRoom() ? text : QString());
    }
    return QComboBox::event(event);
}

void ElidingComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Only the painted text is replaced; the entry itself keeps its full text.
    option.currentText = shownText();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

BusySpinner::BusySpinner(int size, QWidget* parent) : QWidget(parent), size_(size), timer_(new QTimer(this))
{
    setFixedSize(size, size);
    timer_->setInterval(80);
    QObject::connect(timer_, &QTimer::timeout, this, [this] {
        // Twelve steps at 80 ms each make one full turn in 960 ms.
        step_ = (step_ + 1) % 12;
        update();
    });
}

QSize BusySpinner::sizeHint() const { return {size_, size_}; }

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    const double outer = size_ / 2.0 - 1.0;
    const double inner = outer * 0.5;
    QColor base = palette().color(QPalette::WindowText);
    for (int i = 0; i < 12; ++i) {
        // The spoke at the current step is darkest; the others fade behind it.
        const int age = (step_ - i + 12) % 12;
        QColor c = base;
        c.setAlphaF(static_cast<float>(1.0 - age / 13.0));
        // The pen width is a tenth of the size, but never under one pixel.
        p.setPen(QPen(c, std::max(1.0, size_ / 10.0), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -inner), QPointF(0, -outer));
        // Twelve turns of 30 degrees each bring the painter back to its start.
        p.rotate(30.0);
    }
}

// The spinner ticks only while shown, so a hidden spinner costs no timer events.
void BusySpinner::showEvent(QShowEvent*) { timer_->start(); }

void BusySpinner::hideEvent(QHideEvent*) { timer_->stop(); }

} // namespace zelvane::shell
