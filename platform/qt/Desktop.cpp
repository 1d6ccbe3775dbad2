#include "platform/Desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QTranslator>

#include "platform/qt/Native.h"

namespace {

QString FromAnsi(const AnsiString& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QMessageBox::Icon ToQtIcon(TMessageIcon icon)
{
    switch (icon) {
    case TMessageIcon::Error: return QMessageBox::Critical;
    case TMessageIcon::Question: return QMessageBox::Question;
    case TMessageIcon::Warning: return QMessageBox::Warning;
    case TMessageIcon::Information: return QMessageBox::Information;
    case TMessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// Ctrl+C copies the box's text, as system message boxes do elsewhere; people paste it into a
// report, and the end-to-end tests read it back this way.
class CopyableMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(text());
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
};

// Qt's own texts of the dialog (its labels and buttons) in the desktop's language, where the
// system has Qt's translation for it. Loaded with the first dialog, off the road of a start with a
// film, which shows at most a warning box (its one button reads "OK" in Dutch as in English).
void SpeakTheDesktopsLanguage()
{
    static QTranslator toolkitTexts;
    static const bool installed =
        toolkitTexts.load(QLocale::system(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(&toolkitTexts);
    (void)installed;
}

class QtDesktop final : public TDesktop {
public:
    void ShowMessageBox(const AnsiString& text, const AnsiString& caption, TMessageIcon icon) override
    {
        CopyableMessageBox box(ToQtIcon(icon), FromAnsi(caption), QString(), QMessageBox::Ok);
        // Names of films are never markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(FromAnsi(DisplayedMessageText(text)));
        box.exec();
    }

    std::optional<AnsiString> RunOpenDialog(const TOpenFileRequest& request) override
    {
        SpeakTheDesktopsLanguage();
        QFileDialog dialog(nullptr, FromAnsi(request.Title), FromAnsi(request.InitialDir));
        // Qt's own dialog behaves the same on every desktop: a typed name that names no file is
        // returned unchanged instead of being refused.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setSizeGripEnabled(request.Sizable);
        QStringList filters;
        for (const TFilterEntry& entry : request.Filters) {
            QStringList patterns;
            for (const AnsiString& pattern : entry.Patterns)
                patterns << FromAnsi(pattern);
            filters << FromAnsi(entry.Label) + " (" + patterns.join(' ') + ")";
        }
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            dialog.selectNameFilter(filters.value(request.FilterIndex - 1, filters.first()));
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first().toUtf8().toStdString();
    }

    void SetPointerBlank(bool blank) override
    {
        if (blank)
            QGuiApplication::setOverrideCursor(BlankPointer());
        else
            QGuiApplication::restoreOverrideCursor();
    }

    // On Wayland Qt's blank shape only hides a pointer image it has set before: on a window the
    // pointer enters already blank it sets none, and KWin then draws its own arrow over the film.
    // An image of one transparent pixel is set like any other and shows nothing.
    static QCursor BlankPointer()
    {
        if (!OnWayland())
            return QCursor(Qt::BlankCursor);
        QPixmap transparent(1, 1);
        transparent.fill(Qt::transparent);
        return QCursor(transparent, 0, 0);
    }
};

} // namespace

std::unique_ptr<TDesktop> MakePlatformDesktop() { return std::make_unique<QtDesktop>(); }
