// One import of a large JSON file through the import sheet, to run under a
// memory limit (`ulimit -v`): the file, an array of objects with
// OBJECT_NAME, TLE_LINE1 and TLE_LINE2 of the given size, is written to a
// folder of this run's own, custom.tle there holds two earlier imports, and
// the real sheet, offscreen, under the program's own application object,
// imports it as a user would: "Load File…", the file's name typed in the
// dialog and Return. Prints what the sheet's result line says, whether
// custom.tle is the old file, the whole new one, or neither, how a small
// pasted import after it ended, and the process's peak sizes. A failure
// that escapes the sheet is told by the application object on the error
// output ("Event handling failed: …").
//
//   zelvane_import_measure [MiB]   (50 when not given)
//
// Exit status 0 when the file is the old one or wholly the new one and the
// small import went in, 3 otherwise; a program that aborts ends by its
// signal.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench/process_status.h"
#include "elements/custom_tle_store.h"
#include "elements/omm_parser.h"
#include "platform/files.h"
#include "ui/browser/tle_import_sheet.h"
#include "ui/shell/zelvane_application.h"

namespace {

using zelvane::bench::statusLine;

// Catalogue numbers run 1 … kNumbers and then again, as a file of more
// objects than there are five-digit numbers repeats them.
constexpr std::int64_t kNumbers = 99999;

std::int64_t numberOf(std::size_t index) { return static_cast<std::int64_t>(index % kNumbers) + 1; }

std::string nameOf(std::size_t index) { return "SATELLITE " + std::to_string(index); }

std::string line1Of(std::int64_t number)
{
    return zelvane::OMMParser::synthesizeLine1(number, "U", "2024-001A", 2024, 61.5, 0.0001, 0.0, 0.00012345, 0,
                                               999);
}

std::string line2Of(std::int64_t number)
{
    return zelvane::OMMParser::synthesizeLine2(number, 51.6416, 247.4627, 0.0006703, 130.536, 325.0288, 15.5,
                                               1234);
}

std::string object(std::size_t index)
{
    const std::int64_t number = numberOf(index);
    return R"({"OBJECT_NAME":")" + nameOf(index) + R"(","TLE_LINE1":")" + line1Of(number) +
           R"(","TLE_LINE2":")" + line2Of(number) + R"("})";
}

std::string setText(const std::string& name, std::int64_t number)
{
    return name + "\n" + line1Of(number) + "\n" + line2Of(number) + "\n";
}

// Writes objects until the file holds about `bytes`; gives their number.
std::size_t writeImportFile(const std::filesystem::path& path, std::size_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << '[';
    std::size_t written = 1;
    std::size_t count = 0;
    for (; written + 1 < bytes; ++count) {
        if (count > 0) {
            out << ',';
            ++written;
        }
        const std::string text = object(count);
        out << text;
        written += text.size();
    }
    out << ']';
    return count;
}

// The store's content after the whole import over the two earlier sets
// (numbers 1 and 2): every number once, in the order first met, under the
// name of the last object that gave it; made a set at a time.
template <class Each>
void forEachSetOfTheWholeImport(std::size_t objects, Each each)
{
    const std::size_t numbers = objects < static_cast<std::size_t>(kNumbers) ? objects : kNumbers;
    for (std::size_t n = 1; n <= numbers; ++n) {
        std::size_t last = n - 1;
        while (last + kNumbers < objects) {
            last += kNumbers;
        }
        each(setText(nameOf(last), static_cast<std::int64_t>(n)));
    }
}

const char* storeState(const std::filesystem::path& file, const std::string& old, std::size_t objects)
{
    std::ifstream in(file, std::ios::binary);
    std::string piece;
    const auto matches = [&in, &piece](const std::string& expected) {
        piece.resize(expected.size());
        return in.read(piece.data(), static_cast<std::streamsize>(piece.size())) && piece == expected;
    };
    const auto atEnd = [&in] { return in.peek() == std::char_traits<char>::eof(); };
    if (matches(old) && atEnd()) {
        return "the old file";
    }
    in.clear();
    in.seekg(0);
    bool whole = true;
    forEachSetOfTheWholeImport(objects, [&](const std::string& set) { whole = whole && matches(set); });
    return whole && atEnd() ? "wholly the new file" : "neither the old file nor the new";
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    zelvane::ZelvaneApplication app(argc, argv);
    const std::size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;

    char folder[] = "/tmp/zelvane-import-measure-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    zelvane::platform::Files::setHomeFolder(folder);
    const std::filesystem::path importFile = std::filesystem::path(folder) / "large.json";
    const std::size_t objects = writeImportFile(importFile, mebibytes << 20);
    const std::string old = setText("EARLIER ONE", 1) + setText("EARLIER TWO", 2);
    const auto store = zelvane::CustomTLEStore::fileURL();
    zelvane::platform::Files::writeFileAtomically(store, old);

    int status = 3;
    {
        zelvane::TLEImportSheet sheet(nullptr);
        sheet.show();
        sheet.openFile();
        QFileDialog* dialog = sheet.fileDialog();
        auto* name = dialog != nullptr ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (name == nullptr) {
            std::printf("no file dialog\n");
            return 3;
        }
        name->setText(QString::fromStdString(importFile.string()));
        QElapsedTimer clock;
        clock.start();
        // Delivered through the application object, as a typed key is.
        QCoreApplication::postEvent(name, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        QCoreApplication::postEvent(name, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
        QCoreApplication::sendPostedEvents();
        const qint64 milliseconds = clock.elapsed();
        const std::string large = sheet.resultMessage().toStdString();
        const char* stored = storeState(store, old, objects);

        // The program goes on: a small import after it.
        sheet.findChild<QPlainTextEdit*>(QStringLiteral("pasteText"))
            ->setPlainText(QString::fromStdString(setText("AFTERWARDS", 2)));
        sheet.importFromPaste();
        const std::string small = sheet.resultMessage().toStdString();

        std::printf("%zu MiB (%zu objects): the sheet says \"%s\" after %lld ms; custom.tle is %s; next import: "
                    "\"%s\"; %s, %s\n",
                    mebibytes, objects, large.c_str(), static_cast<long long>(milliseconds), stored, small.c_str(),
                    statusLine("VmPeak").c_str(), statusLine("VmHWM").c_str());
        std::fflush(stdout);
        const bool storedWell = std::string(stored) != "neither the old file nor the new";
        status = storedWell && small == "Imported 1 satellite" ? 0 : 3;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec); // the folder this run made
    return status;
}
