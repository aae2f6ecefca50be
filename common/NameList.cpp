#include "common/NameList.h"

#include <vector>

namespace {
// About what a box shows of a list without scrolling on a small screen at a large font: some ten lines of
// sixty narrow characters.
constexpr int kNameListColumns = 600;

int nameListColumns(const QString &name)
{
    int columns = 0;
    for (const QChar c : name)
        columns += c.unicode() >= 0x1100 ? 2 : 1;
    return columns;
}
constexpr char16_t kLRE = 0x202A, kRLE = 0x202B, kPDF = 0x202C, kLRO = 0x202D, kRLO = 0x202E;
constexpr char16_t kLRI = 0x2066, kRLI = 0x2067, kFSI = 0x2068, kPDI = 0x2069;

bool opensIsolate(char16_t c)
{
    return c == kLRI || c == kRLI || c == kFSI;
}

bool opensEmbedding(char16_t c)
{
    return c == kLRE || c == kRLE || c == kLRO || c == kRLO;
}

// The text with its unmatched isolate closes left out, and closes added at its end for what it leaves open
// (embeddings and overrides first, inside the isolates that hold them).
QString balanced(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    // Per open isolate, the embeddings opened inside it and not yet closed.
    std::vector<int> embeddings{0};
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (opensIsolate(c)) {
            embeddings.push_back(0);
        } else if (c == kPDI) {
            if (embeddings.size() == 1)
                continue;
            // The close ends the embeddings inside the isolate as well.
            embeddings.pop_back();
        } else if (opensEmbedding(c)) {
            ++embeddings.back();
        } else if (c == kPDF) {
            if (embeddings.back() == 0)
                continue;
            --embeddings.back();
        }
        out += ch;
    }
    while (!embeddings.empty()) {
        out += QString(embeddings.back(), QChar(kPDF));
        embeddings.pop_back();
        if (!embeddings.empty())
            out += QChar(kPDI);
    }
    return out;
}

bool holdsDirectionControl(QStringView text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (opensIsolate(c) || opensEmbedding(c) || c == kPDI || c == kPDF)
            return true;
    }
    return false;
}

// Whether the text could move anything around it: a right-to-left letter, an Arabic digit or a direction
// control. Left-to-right letters, digits and neutral signs alone take the sentence's direction and move nothing.
bool mayReorder(QStringView text)
{
    for (const QChar ch : text) {
        switch (ch.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return true;
        default:
            break;
        }
    }
    return false;
}
} // namespace

QString NameList::isolated(const QString &name)
{
    if (!mayReorder(name))
        return name;
    return QChar(kFSI) + balanced(name) + QChar(kPDI);
}

QString NameList::isolateNames(const QString &sentence)
{
    QString out;
    out.reserve(sentence.size() + 8);
    // The words outside the brackets: a control among them (a name quoted without brackets) ends with them.
    const auto words = [&out](QStringView text) {
        if (holdsDirectionControl(text))
            out += balanced(text);
        else
            out += text;
    };
    qsizetype from = 0;
    while (from < sentence.size()) {
        const qsizetype open = sentence.indexOf(QLatin1Char('<'), from);
        if (open < 0)
            break;
        const qsizetype next = sentence.indexOf(QLatin1Char('<'), open + 1);
        const qsizetype close = sentence.lastIndexOf(QLatin1Char('>'), next < 0 ? -1 : next - 1);
        if (close <= open) {
            // No name closes before the next "<": this one is a word.
            words(QStringView(sentence).mid(from, open + 1 - from));
            from = open + 1;
            continue;
        }
        words(QStringView(sentence).mid(from, open + 1 - from));
        out += isolated(sentence.mid(open + 1, close - open - 1));
        out += QLatin1Char('>');
        from = close + 1;
    }
    words(QStringView(sentence).mid(from));
    return out;
}

QString NameList::within(const QStringList &names, const QString &unit)
{
    const QString comma = QStringLiteral(", ");
    QString listed;
    int used = 0;
    qsizetype shown = 0;
    for (const QString &name : names) {
        const int columns = nameListColumns(name) + (shown ? 2 : 0);
        // The first name is shown whatever its length: a list never names none.
        if (shown && used + columns > kNameListColumns)
            break;
        if (shown)
            listed += comma;
        // Each name apart: one name's direction never moves the commas or the next name.
        listed += isolated(name);
        used += columns;
        ++shown;
    }
    QString out = QLatin1Char('<') + listed + QLatin1Char('>');
    if (shown < names.size())
        out += QStringLiteral("等 ") + QString::number(names.size()) + QLatin1Char(' ') + unit;
    return out;
}

QString NameList::deleteFilesQuestion(const QStringList &names)
{
    return QStringLiteral("确实要删除文件") + within(names, QStringLiteral("个文件")) + QStringLiteral("吗？");
}
