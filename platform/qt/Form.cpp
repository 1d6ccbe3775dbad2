#include "platform/Form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "platform/qt/Native.h"

bool OnWayland() { return QGuiApplication::platformName().startsWith("wayland"); }

QRect PrimaryScreenGeometry()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary != nullptr ? primary->geometry() : QRect();
}

struct TForm::Window : QWidget {
    explicit Window(TForm& form) : form(form)
    {
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen* primary) {
            WatchPrimaryScreen(primary);
            FollowPrimaryScreen();
        });
        WatchPrimaryScreen(QGuiApplication::primaryScreen());
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Character keys only, as one 8-bit character; Esc arrives as character 27.
        const QString text = event->text();
        // A closed window takes no more keys: the loop may still hold some when it ends.
        if (form.closed || text.size() != 1 || text.at(0).unicode() > 0xFF) {
            QWidget::keyPressEvent(event);
            return;
        }
        bool consumed = false;
        form.host->Dispatch([&] { form.KeyPressed(static_cast<char>(text.at(0).unicode()), consumed); });
        if (consumed)
            event->accept();
        else
            QWidget::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        // The window system's close command takes the same road as Close, and the form itself
        // decides whether and how the window goes away.
        event->ignore();
        if (!form.closed)
            form.host->Dispatch([&] { form.Close(); });
    }

    // A window manager that took the window over only after it was mapped (XWayland started for
    // this very program, as GNOME and sway do on demand) may place it as an ordinary window and
    // never read the full-screen state it asked for. Asked again, on a mapped window, when the
    // window system reports it out of full screen or gives it another size than the screen's; a
    // few times at most, so that one which refuses full screen is not fought with. Its position
    // is no sign: weston keeps a full-screen X11 window's origin inside a frame of its own.
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange)
            KeepFullScreen();
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        KeepFullScreen();
        ReportScreenChange();
    }

    void WatchPrimaryScreen(QScreen* primary)
    {
        disconnect(watchedScreen);
        if (primary != nullptr)
            watchedScreen = connect(primary, &QScreen::geometryChanged, this, [this] { FollowPrimaryScreen(); });
    }

    // A window manager or a Wayland compositor gives a full-screen window the changed screen by
    // itself, within a few hundredths of a second; on a bare X server nobody does, and the window
    // takes it itself once the others have had their time. The full-screen state is asked for
    // again, a few times at most, as at the start.
    void FollowPrimaryScreen()
    {
        if (!fullScreenWanted || !isVisible())
            return;
        fullScreenRequests = 0;
        // The window system may have resized the window before it said that the screen changed.
        ReportScreenChange();
        QTimer::singleShot(ScreenTakenOverMs, this, [this] {
            const QRect screen = PrimaryScreenGeometry();
            if (!isVisible() || OnWayland() || screen.isEmpty() || geometry() == screen)
                return;
            if (QWindow* native = windowHandle())
                native->setGeometry(screen);
            KeepFullScreen();
        });
    }

    // Once the window covers the changed screen: the form fits its children to it.
    void ReportScreenChange()
    {
        if (!fullScreenWanted || !isVisible() || size() != PrimaryScreenGeometry().size() || size() == fittedSize)
            return;
        fittedSize = size();
        form.ScreenChanged();
    }

    bool FullScreenOverPrimaryScreen() const
    {
        return isFullScreen() && size() == PrimaryScreenGeometry().size();
    }

    void KeepFullScreen()
    {
        if (!fullScreenWanted || !isVisible() || fullScreenRequests >= 3 || FullScreenOverPrimaryScreen())
            return;
        // A Wayland compositor itself answers the request made before the window's first commit,
        // after a first configure that carries no state yet. Asked again in between, sway began
        // one more round of configures and held back what was painted meanwhile: the first three
        // pictures of a 1080p film never reached the screen.
        if (OnWayland())
            return;
        ++fullScreenRequests;
        QTimer::singleShot(0, this, [this] {
            if (!isVisible() || FullScreenOverPrimaryScreen())
                return;
            // Qt asks the window system only for a state it does not already believe in.
            if (isFullScreen())
                setWindowState(windowState() & ~Qt::WindowFullScreen);
            setWindowState(windowState() | Qt::WindowFullScreen);
        });
    }

    static constexpr int ScreenTakenOverMs = 150;

    TForm& form;
    bool fullScreenWanted = false;
    int fullScreenRequests = 0;
    // The size the form's children were last fitted to: the primary screen's when it was shown.
    QSize fittedSize;
    QMetaObject::Connection watchedScreen;
};

QColor ToQColor(TColor color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

QWidget* NativeAccess::Widget(const TForm& form) { return form.window.get(); }

bool NativeAccess::AsksForFullScreen(const QWidget& window)
{
    const auto* form = dynamic_cast<const TForm::Window*>(&window);
    return form != nullptr && form->fullScreenWanted;
}

TForm::TForm(TFormHost* owner, const TFormLayout& layout)
    : TComponent(nullptr, layout.Name), host(owner), window(std::make_unique<Window>(*this)),
      autoSize(layout.AutoSize), keyPreview(layout.KeyPreview)
{
    window->setWindowTitle(QString::fromStdString(layout.Caption));
    window->setAccessibleDescription(QString::fromStdString(layout.AccessibleDescription));
    if (layout.BorderStyle == bsNone)
        window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Black from the first moment the window is mapped: the window system fills it with the
    // background colour before the first paint, and Qt paints nothing else.
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, ToQColor(layout.Color));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setFocusPolicy(Qt::StrongFocus);
    window->resize(layout.ClientWidth, layout.ClientHeight);
    if (layout.Position == poDesigned)
        window->move(layout.Left, layout.Top);
    else
        // A borderless window placed by default lands at the primary screen's top-left corner.
        window->move(PrimaryScreenGeometry().topLeft());
}

TForm::~TForm() = default;

void TForm::RevealWindow()
{
    // A borderless window is a full-screen one, asked for before it is first shown whatever its
    // size: a window manager that has already placed, tiled or framed a window never gives it the
    // screen afterwards, and one over the whole screen stays above the desktop's panels. It is
    // also put over the primary screen itself, for a bare X session with no window manager to do
    // it. A window whose film has no picture so shows a black screen, not a small black rectangle.
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        window->setGeometry(PrimaryScreenGeometry());
        // The native window exists already (the video draws into a child of it) and has kept its
        // first size. Given the screen's geometry now, while its state is still normal: moved at
        // show time, a full-screen window is taken out of full screen and put back, and a window
        // manager that reads its state in between maps it as an ordinary window.
        if (QWindow* native = window->windowHandle())
            native->setGeometry(PrimaryScreenGeometry());
        window->setWindowState(window->windowState() | Qt::WindowFullScreen);
        window->fullScreenWanted = true;
        // The show event fitted them to the screen as it was then.
        window->fittedSize = PrimaryScreenGeometry().size();
    }
    window->show();
    window->raise();
    window->activateWindow();
    window->setFocus();
}

void TForm::HideWindow() { window->hide(); }

int TForm::Width() const { return window->width(); }
int TForm::Height() const { return window->height(); }
bool TForm::Visible() const { return window->isVisible(); }

void TForm::FitToChildren()
{
    fitting = true;
    QRect extent;
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isHidden())
            extent |= child->geometry();
    if (!extent.isNull()) {
        for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->move(child->pos() - extent.topLeft());
        // A full-screen window on the screen keeps the screen's size: the window system holds it.
        if (!(window->isVisible() && window->isFullScreen()))
            window->resize(extent.size());
    }
    fitting = false;
}
