#include "common/cInifile.h"

#include "common/ModUI.h"
#include "common/SettingKeys.h"
#include "common/vbnum.h"
#include "platform/IniFile.h"

#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <limits>

namespace {
constexpr int kTwipsPerPixel = 15;
constexpr int kMarginPixels = 4;

// Windows' "don't care" character set: Qt fonts carry no character set of their own.
constexpr int kDefaultCharset = 1;

QString joinWithNuls(const QStringList &names)
{
    QString out;
    for (const QString &n : names)
        out += n + QChar(0);
    return out;
}

// Splits a NUL-separated list; text after the last NUL is not an entry.
void splitAtNuls(const QString &list, bool keepEmpty, vb::Array1<QString> &out, int32_t &count)
{
    qsizetype from = 0;
    for (qsizetype nul = list.indexOf(QChar(0)); nul >= 0; nul = list.indexOf(QChar(0), from)) {
        const QString entry = list.mid(from, nul - from);
        from = nul + 1;
        if (entry.isEmpty() && !keepEmpty)
            continue;
        ++count;
        vb::redimPreserve(out, count);
        out[count] = entry;
    }
}

QString sizeText(double points)
{
    QString s = QString::number(points, 'f', 4);
    while (s.contains('.') && (s.endsWith('0') || s.endsWith('.')))
        s.chop(1);
    return s;
}

bool flagOf(const QString &text)
{
    return vb::Val(text) != 0.0;
}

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

void cInifile::setPath(const QString &text)
{
    // A settings file that is refused is worth a line in the log: the user's settings seem lost otherwise.
    static const bool reporting = [] {
        platform::IniFile::setReporter([](const QString &problem) { ModUI::writeLog(problem); });
        return true;
    }();
    Q_UNUSED(reporting);
    m_path = text;
}

QString cInifile::Value() const
{
    return platform::IniFile::readString(m_path, m_section, m_key, m_default);
}

void cInifile::setValue(const QString &text)
{
    QString v = text;
    v.remove(QChar(0));
    m_lastReturnCode = platform::IniFile::writeString(m_path, m_section, m_key, v) ? 1 : 0;
}

void cInifile::beginWrites()
{
    platform::IniFile::beginBatch(m_path);
}

bool cInifile::endWrites()
{
    const bool ok = platform::IniFile::commitBatch(m_path);
    m_lastReturnCode = ok ? 1 : 0;
    return ok;
}

void cInifile::cancelWrites()
{
    platform::IniFile::cancelBatch(m_path);
}

void cInifile::DeleteKey()
{
    m_lastReturnCode = platform::IniFile::deleteKey(m_path, m_section, m_key) ? 1 : 0;
}

void cInifile::DeleteSection()
{
    m_lastReturnCode = platform::IniFile::deleteSection(m_path, m_section) ? 1 : 0;
}

QString cInifile::INISection() const
{
    const QStringList keys = platform::IniFile::keyNames(m_path, m_section);
    if (!keys.isEmpty())
        return joinWithNuls(keys);
    const QString wanted = platform::IniFile::sectionName(m_section);
    const QStringList sections = platform::IniFile::sectionNames(m_path);
    for (const QString &s : sections)
        if (s.compare(wanted, Qt::CaseInsensitive) == 0)
            return QString();
    return m_default;
}

void cInifile::setINISection(const QString &)
{
    DeleteSection();
}

QString cInifile::Sections() const
{
    return joinWithNuls(platform::IniFile::sectionNames(m_path));
}

void cInifile::EnumerateCurrentSection(vb::Array1<QString> &keys, int32_t &count) const
{
    count = 0;
    keys.clear();
    const QString list = INISection();
    if (!list.isEmpty())
        splitAtNuls(list, true, keys, count);
}

void cInifile::EnumerateAllSections(vb::Array1<QString> &sections, int32_t &count) const
{
    count = 0;
    sections.clear();
    const QString list = Sections();
    if (!list.isEmpty())
        splitAtNuls(list, false, sections, count);
}

void cInifile::loadFont(QFont &font)
{
    const QString savedKey = m_key;
    auto read = [this](const char *k) {
        m_key = QString::fromLatin1(k);
        return Value();
    };
    const QString name = read("name");
    if (!name.isEmpty())
        font.setFamily(name);
    const float size = CSngDefault(read("size"), static_cast<float>(font.pointSizeF()));
    if (size > 0)
        font.setPointSizeF(size);
    font.setBold(flagOf(read("bold")));
    font.setUnderline(flagOf(read("Underline")));
    read("Charset"); // Qt picks the character set from the text; the key is kept for the file's layout
    font.setItalic(flagOf(read("Italic")));
    const float weight = CSngDefault(read("Weight"), static_cast<float>(font.weight()));
    if (weight >= 1 && weight <= 1000)
        font.setWeight(static_cast<QFont::Weight>(std::lround(weight)));
    font.setStrikeOut(flagOf(read("Strikethrough")));
    m_key = savedKey;
}

void cInifile::SaveFont(const QFont &font)
{
    const QString savedKey = m_key;
    describeFont(font, [this](const QString &key, const QString &value) {
        m_key = key;
        setValue(value);
    });
    m_key = savedKey;
}

void cInifile::describeFont(const QFont &font, const PlaceWriter &write)
{
    using settings::parts::readerFontKeys;
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    const QString values[] = {font.family(),
                              sizeText(font.pointSizeF()),
                              flag(font.bold()),
                              flag(font.underline()),
                              QString::number(kDefaultCharset),
                              flag(font.italic()),
                              QString::number(static_cast<int>(font.weight())),
                              flag(font.strikeOut())};
    for (int i = 0; i < 8; ++i)
        write(QString::fromLatin1(readerFontKeys[i]), values[i]);
}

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

int32_t cInifile::CLngDefault(const QString &text, int32_t fallback)
{
    return vb::CLng(text).value_or(fallback);
}

float cInifile::CSngDefault(const QString &text, float fallback)
{
    if (!vb::IsNumeric(text))
        return fallback;
    const double v = vb::Val(text);
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
        return fallback;
    return static_cast<float>(v);
}
