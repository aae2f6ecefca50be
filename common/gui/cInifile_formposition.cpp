// The window places of cInifile: they read and set widgets, so they live apart from the settings file itself.
#include "common/SettingKeys.h"
#include "common/cInifile.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace {
constexpr int kTwipsPerPixel = 15;
constexpr int kMarginPixels = 4;

QSize screenTwips()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize px = screen ? screen->geometry().size() : QSize(1024, 768);
    return px * kTwipsPerPixel;
}

int toPixels(int twips)
{
    return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel));
}

// A window that is not shown yet has no frame, so its outer size cannot be set exactly before it is shown.
// Once the window manager has framed it, the client area is cut by the frame so that the outer size is the
// stored one and the window does not grow by its frame at every start.
class FrameFitter : public QObject
{
public:
    FrameFitter(QWidget *window, QSize outer) : QObject(window), m_window(window), m_outer(outer)
    {
        // Only the last placement counts.
        const auto older = window->findChildren<QObject *>(name(), Qt::FindDirectChildrenOnly);
        qDeleteAll(older);
        setObjectName(name());
        window->installEventFilter(this);
    }
    static QString name() { return QStringLiteral("zelvaneFrameFitter"); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // The frame may never come (no window manager): stop waiting after a while.
            QTimer::singleShot(3000, this, &QObject::deleteLater);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_window->isVisible() && !m_window->isMaximized()) {
                const QSize extra = m_window->frameGeometry().size() - m_window->geometry().size();
                if (extra.width() > 0 || extra.height() > 0) {
                    m_window->removeEventFilter(this);
                    m_window->resize(m_outer - extra);
                    deleteLater();
                }
            }
            break;
        case QEvent::Hide:
            deleteLater();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget *m_window;
    QSize m_outer;
};

int roundTwips(double v)
{
    return static_cast<int>(std::nearbyint(v));
}
} // namespace

void cInifile::SaveFormPosition(const QWidget *window)
{
    if (!window) {
        m_lastReturnCode = 0;
        return;
    }
    const QString savedKey = m_key;
    describeWindow(window, [this](const QString &key, const QString &value) {
        m_key = key;
        setValue(value);
    });
    m_key = savedKey;
}

void cInifile::LoadFormPosition(QWidget *window, double minWidth, double minHeight)
{
    if (!window) {
        m_lastReturnCode = 0;
        return;
    }
    const QString savedKey = m_key;
    const QString savedDefault = m_default;
    m_default = QString();
    placeWindow(window, minWidth, minHeight, [this](const QString &key) {
        m_key = key;
        return Value();
    });
    m_key = savedKey;
    m_default = savedDefault;
}

void cInifile::describeWindow(const QWidget *window, const PlaceWriter &write)
{
    using settings::parts::placeKeys;
    if (!window || window->isMinimized())
        return;
    const bool maximised = window->isMaximized();
    write(QString::fromLatin1(placeKeys[0]), maximised ? QStringLiteral("1") : QStringLiteral("0"));
    if (!maximised) {
        const QRect frame = window->frameGeometry();
        const int values[] = {frame.x(), frame.y(), frame.width(), frame.height()};
        for (int i = 0; i < 4; ++i)
            write(QString::fromLatin1(placeKeys[i + 1]), QString::number(values[i] * kTwipsPerPixel));
    }
}

void cInifile::placeWindow(QWidget *window, double minWidth, double minHeight, const PlaceReader &readKey)
{
    using settings::parts::placeKeys;
    if (!window)
        return;
    // A missing key reads as "FAIL", which is no number: the window keeps that part of its place.
    auto read = [&readKey](const char *k, int fallback) {
        const QString v = readKey(QString::fromLatin1(k));
        return CLngDefault(v.isEmpty() ? QStringLiteral("FAIL") : v, fallback);
    };
    const QRect frame = window->frameGeometry();
    int left = read(placeKeys[1], frame.x() * kTwipsPerPixel);
    int top = read(placeKeys[2], frame.y() * kTwipsPerPixel);
    int width = read(placeKeys[3], frame.width() * kTwipsPerPixel);
    if (width < minWidth)
        width = roundTwips(minWidth);
    int height = read(placeKeys[4], frame.height() * kTwipsPerPixel);
    if (height < minHeight)
        height = roundTwips(minHeight);

    const int margin = kMarginPixels * kTwipsPerPixel;
    const QSize screen = screenTwips();
    // Pulls one axis inside the screen: first by moving, then by shrinking.
    auto fit = [margin](int &pos, int &extent, int screenExtent) {
        if (pos < margin)
            pos = margin;
        if (pos + extent > screenExtent - margin) {
            pos = screenExtent - margin - extent;
            if (pos < margin)
                pos = margin;
            if (pos + extent > screenExtent - margin)
                extent = screenExtent - pos - margin;
        }
    };
    fit(left, width, screen.width());
    fit(top, height, screen.height());

    if (width >= minWidth && height >= minHeight) {
        // The stored size is the outer frame's; the client area is that less the frame the window manager adds.
        const QSize outer(toPixels(width), toPixels(height));
        const QSize frameExtra = window->frameGeometry().size() - window->geometry().size();
        window->move(toPixels(left), toPixels(top));
        window->resize(outer - frameExtra);
        if (!window->isVisible())
            new FrameFitter(window, outer);
    }
    if (read(placeKeys[0], 0) != 0)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}
