#include "platform/DocxDocument.h"

#include "platform/atomicfile.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zip.h>

namespace platform {
namespace {
// Namespace and relationship-type URIs, compared by exact string equality with what the parser
// reports and written unchanged into new packages.
const QString kW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kR = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kPkgRels = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString kCT = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
const QString kImageRel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/image");
const QString kHyperlinkRel =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink");
const QString kOfficeDocRel =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument");
const QString kDocumentType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");

// Namespaces every new document declares on its root; a carried block redeclares any other it uses.
const QList<std::pair<QString, QString>> &rootNamespaces()
{
    // Built once on first use. toBytes declares these, in this order, on w:document;
    // appendParagraph(runs) and appendPicture give their blocks this same list, so toBytes finds
    // each pair already bound and adds no redeclaration.
    static const QList<std::pair<QString, QString>> ns = {
        {QStringLiteral("w"), kW},
        {QStringLiteral("r"), kR},
        {QStringLiteral("wp"),
         QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")},
        {QStringLiteral("a"), QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main")},
        {QStringLiteral("pic"), QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture")},
    };
    return ns;
}

// The error pointer is optional: a null pointer means the caller does not want the message.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// One parsed XML part; refuses a DTD, which is where entity declarations live.
class Reader : public QXmlStreamReader
{
public:
    // Holds a whole small part (_rels/.rels, [Content_Types].xml, the relationships) already read
    // into memory; the main part uses its own incrementally fed reader.
    explicit Reader(const QByteArray &data) : QXmlStreamReader(data) {}
    // Next token; false at the end, on an error or at a DTD.
    bool step()
    {
        // Checked before readNext so a loop that already hit the end stops instead of reading past
        // it.
        if (atEnd())
            return false;
        readNext();
        // raiseError leaves hasError() true, so the callers' check after their loop turns the
        // refusal into a load failure.
        if (tokenType() == DTD) {
            raiseError(QStringLiteral("文档含有 DTD 声明，已拒绝"));
            return false;
        }
        return !hasError() && tokenType() != EndDocument;
    }
};

// Resolves a relationship target of word/document.xml to a part name; "" when it leaves the package.
QString resolveTarget(const QString &target)
{
    // Worked examples: "media/image1.png" becomes "word/media/image1.png";
    // "../customXml/item1.xml" pops "word" and gives "customXml/item1.xml"; "/word/media/a.png"
    // drops the slash and no "word" is prepended; "../../x" returns "" because the second ".."
    // finds nothing to pop.
    QString t = target;
    QStringList parts;
    if (t.startsWith(QLatin1Char('/')))
        t = t.mid(1);
    else
        parts << QStringLiteral("word");
    // SkipEmptyParts makes "media//a.png" the same as "media/a.png", and "." segments are dropped.
    for (const QString &seg : t.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (seg == QLatin1String("."))
            continue;
        if (seg == QLatin1String("..")) {
            if (parts.isEmpty())
                return QString();
            parts.removeLast();
            continue;
        }
        parts << seg;
    }
    return parts.join(QLatin1Char('/'));
}

QString extensionOf(const QString &name)
{
    // The last dot anywhere in the string decides, and the result is lowercased:
    // "word/media/A.PNG" gives "png", a name with no dot gives "".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// Last-resort content type from an extension, used when the package's own content types give none:
// "jpg" and "jpeg" map to image/jpeg, "gif" gives "image/gif", and an empty extension gives
// "image/png".
QString imageType(const QString &ext)
{
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (ext == QLatin1String("emf"))
        return QStringLiteral("image/x-emf");
    if (ext == QLatin1String("wmf"))
        return QStringLiteral("image/x-wmf");
    return QStringLiteral("image/") + (ext.isEmpty() ? QStringLiteral("png") : ext);
}

// The package's entries that the engine reads, each capped.
class Package
{
public:
    // Discarding the archive also drops the source it owns; nothing is written back.
    ~Package()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    bool open(const QByteArray &bytes, QString *error)
    {
        zip_error_t ze;
        zip_error_init(&ze);
        // With freep 0 the source refers to the caller's bytes without owning them, so those bytes
        // must outlive this Package; looksLikeDocx and loadBytes both keep them for the whole
        // call.
        zip_source_t *src = zip_source_buffer_create(bytes.constData(), bytes.size(), 0, &ze);
        if (src)
            m_zip = zip_open_from_source(src, ZIP_RDONLY, &ze);
        // When zip_open_from_source fails the source is still ours and is freed here; on success
        // the archive owns it.
        if (!m_zip) {
            if (src)
                zip_source_free(src);
            zip_error_fini(&ze);
            setError(error, QStringLiteral("不是 docx 文档"));
            return false;
        }
        zip_error_fini(&ze);
        const zip_int64_t n = zip_get_num_entries(m_zip, 0);
        // A negative count is libzip's error value and is refused along with counts above
        // kMaxEntries.
        if (n < 0 || n > DocxDocument::kMaxEntries) {
            setError(error, QStringLiteral("文档包的条目过多"));
            return false;
        }
        qint64 total = 0;
        // Sums the declared uncompressed sizes, each capped at kMaxEntrySize and together at
        // kMaxTotalSize; an entry whose stat fails or carries no size is left out of the sum
        // rather than refused.
        for (zip_int64_t i = 0; i < n; ++i) {
            zip_stat_t st;
            if (zip_stat_index(m_zip, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
                continue;
            if (st.size > static_cast<zip_uint64_t>(DocxDocument::kMaxEntrySize)) {
                setError(error, QStringLiteral("文档包的条目过大"));
                return false;
            }
            total += static_cast<qint64>(st.size);
            if (total > DocxDocument::kMaxTotalSize) {
                setError(error, QStringLiteral("文档包解压后过大"));
                return false;
            }
        }
        return true;
    }
    // Flags 0 means the name is matched exactly, case-sensitively.
    bool has(const QString &name) const { return zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0; }
    // The entry's bytes; false when missing, damaged or larger than its directory says.
    bool read(const QString &name, QByteArray &out) const
    {
        const zip_int64_t idx = zip_name_locate(m_zip, name.toUtf8().constData(), 0);
        zip_stat_t st;
        if (idx < 0 || zip_stat_index(m_zip, idx, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
            st.size > static_cast<zip_uint64_t>(DocxDocument::kMaxEntrySize))
            return false;
        zip_file_t *f = zip_fopen_index(m_zip, idx, 0);
        if (!f)
            return false;
        // The buffer is sized from the central directory; a zero-size entry skips the read and
        // yields an empty array with success.
        QByteArray buf(static_cast<qsizetype>(st.size), Qt::Uninitialized);
        const zip_int64_t got = buf.isEmpty() ? 0 : zip_fread(f, buf.data(), st.size);
        char extra;
        // One more byte is requested: if the stream holds more than the directory declared, more
        // is 1 and the read fails, so an entry cannot unpack past its checked size here. A damaged
        // stream shows up as got differing from the size, or -1.
        const zip_int64_t more = zip_fread(f, &extra, 1);
        zip_fclose(f);
        if (got != static_cast<zip_int64_t>(st.size) || more != 0)
            return false;
        out = buf;
        return true;
    }

    // Opens the entry to be read piece by piece with readSome; false when missing or larger than the cap.
    zip_file_t *openStream(const QString &name) const
    {
        // Only the declared size is checked here; the bytes actually produced are counted by
        // loadBytes as it feeds the parser. The caller must close the returned handle with
        // zip_fclose.
        const zip_int64_t idx = zip_name_locate(m_zip, name.toUtf8().constData(), 0);
        zip_stat_t st;
        if (idx < 0 || zip_stat_index(m_zip, idx, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
            st.size > static_cast<zip_uint64_t>(DocxDocument::kMaxEntrySize))
            return nullptr;
        return zip_fopen_index(m_zip, idx, 0);
    }

private:
    zip_t *m_zip = nullptr;
};

// Plain text of one block: characters count only inside a w:t of a run, a tab gives '\t', a
// picture or object '/', a break '\v' or, with type "page", '\f', and every closing paragraph,
// nested ones in tables included, adds '\r'. Example: a paragraph with run text "A", a tab and "B"
// gives "A\tB\r". Prefixes are ignored, as only the part after the last ':' is compared.
QString blockText(const QList<DocxDocument::Token> &toks, bool table)
{
    QString text;
    QString para;
    bool inRun = false;
    int depthT = 0;
    for (const DocxDocument::Token &t : toks) {
        const QString local = t.name.section(QLatin1Char(':'), -1);
        if (t.kind == DocxDocument::Token::Start) {
            if (local == QLatin1String("r"))
                inRun = true;
            else if (local == QLatin1String("t") && inRun)
                ++depthT;
            else if (local == QLatin1String("tab") && inRun)
                para += QLatin1Char('\t');
            else if ((local == QLatin1String("drawing") || local == QLatin1String("pict") ||
                      local == QLatin1String("object")) &&
                     inRun)
                para += QLatin1Char('/'); // a picture or object stands in the text as "/"

            else if ((local == QLatin1String("br") || local == QLatin1String("cr")) && inRun) {
                bool page = false;
                for (const DocxDocument::Attr &a : t.attrs)
                    page = page || (a.name.endsWith(QLatin1String("type")) && a.value == QLatin1String("page"));
                para += QLatin1Char(page ? '\f' : '\v');
            }
        } else if (t.kind == DocxDocument::Token::End) {
            if (local == QLatin1String("r"))
                inRun = false;
            else if (local == QLatin1String("t") && depthT > 0)
                --depthT;
            else if (local == QLatin1String("p")) {
                text += para + QLatin1Char('\r');
                para.clear();
            }
        } else if (depthT > 0) {
            para += t.text;
        }
    }
    Q_UNUSED(table);
    return text;
}

// The first attribute with that local name wins, whatever its prefix; a missing attribute and an
// empty one both come back as "".
QString attrValue(const DocxDocument::Token &t, const QString &local)
{
    for (const DocxDocument::Attr &a : t.attrs)
        if (a.name.section(QLatin1Char(':'), -1) == local)
            return a.value;
    return QString();
}

// The text without what XML 1.0 cannot hold (control characters other than tab and line ends, U+FFFE, U+FFFF,
// unpaired surrogates): a text question may carry them, and written raw they make a package no reader opens.
QString xmlText(const QString &text)
{
    // Example: "a", U+0001, "b" gives "ab"; a high surrogate followed by a low one is kept as a
    // pair, while either half alone is dropped.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out.append(text.at(i));
            out.append(text.at(++i));
        } else if (c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && !QChar::isSurrogate(c) && c < 0xFFFE)) {
            out.append(text.at(i));
        }
    }
    return out;
}

// Names are written as qualified names with no namespace URI, so each prefix must be bound by an
// xmlns attribute: the root declarations, declarations recorded as attributes of a token, or those
// toBytes adds to a block's first element.
void writeToken(QXmlStreamWriter &w, const DocxDocument::Token &t)
{
    switch (t.kind) {
    case DocxDocument::Token::Start:
        w.writeStartElement(t.name);
        for (const DocxDocument::Attr &a : t.attrs)
            w.writeAttribute(a.name, xmlText(a.value));
        break;
    case DocxDocument::Token::End:
        w.writeEndElement();
        break;
    case DocxDocument::Token::Text:
        w.writeCharacters(xmlText(t.text));
        break;
    }
}
} // namespace

DocxDocument::DocxDocument() = default;

QString DocxDocument::tooLargeMessage()
{
    return QStringLiteral("题库文档过大或已损坏");
}

bool DocxDocument::looksLikeDocx(const QByteArray &bytes)
{
    // Checks the zip local-file-header signature before doing a full open, then applies the same
    // caps as loading and requires the exact entry word/document.xml; the package relationships
    // are not consulted here.
    if (!bytes.startsWith("PK\x03\x04"))
        return false;
    Package pkg;
    return pkg.open(bytes, nullptr) && pkg.has(QStringLiteral("word/document.xml"));
}

bool DocxDocument::load(const QString &path, QString *error)
{
    QByteArray bytes;
    // The file is read no further than kMaxTotalSize, the same bound the package's unpacked total
    // must meet.
    if (!readFileBounded(path, kMaxTotalSize, bytes)) {
        *this = DocxDocument();
        setError(error, QStringLiteral("无法读取文件"));
        return false;
    }
    return loadBytes(bytes, error);
}

bool DocxDocument::loadBytes(const QByteArray &zipBytes, QString *error)
{
    *this = DocxDocument();
    Package pkg;
    if (!pkg.open(zipBytes, error))
        return false;

    // The main part is what the package relationships name; word/document.xml when they say nothing.
    QString mainPart = QStringLiteral("word/document.xml");
    QByteArray data;
    if (pkg.read(QStringLiteral("_rels/.rels"), data)) {
        Reader r(data);
        while (r.step())
            if (r.isStartElement() && r.name() == QLatin1String("Relationship") &&
                r.attributes().value(QLatin1String("Type")) == kOfficeDocRel &&
                r.attributes().value(QLatin1String("TargetMode")) != QLatin1String("External")) {
                // Only an internal officeDocument relationship counts. A leading slash is dropped,
                // and a target containing ".." or an empty one is ignored, leaving the default.
                QString t = r.attributes().value(QLatin1String("Target")).toString();
                t = t.startsWith(QLatin1Char('/')) ? t.mid(1) : t;
                if (!t.contains(QLatin1String("..")) && !t.isEmpty())
                    mainPart = t;
            }
        if (r.hasError()) {
            setError(error, r.errorString());
            return false;
        }
    }
    // "word/document.xml" gives "word"; "word/sub/doc.xml" gives "word/sub" and "doc.xml" gives
    // "", and both are refused. resolveTarget and the relationships path below assume the main
    // part sits directly in word/.
    const QString mainDir = mainPart.section(QLatin1Char('/'), 0, -2);
    // The main part is read piece by piece as it is parsed: it may unpack to far more than the package.
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> documentXml(
        mainDir == QLatin1String("word") ? pkg.openStream(mainPart) : nullptr, &zip_fclose);
    if (!documentXml) {
        setError(error, QStringLiteral("文档包中没有 word/document.xml"));
        return false;
    }

    // Content types, for the pictures carried later.
    QHash<QString, QString> defaults, overrides;
    if (pkg.read(QStringLiteral("[Content_Types].xml"), data)) {
        Reader r(data);
        while (r.step()) {
            if (!r.isStartElement())
                continue;
            const auto a = r.attributes();
            if (r.name() == QLatin1String("Default"))
                defaults.insert(a.value(QLatin1String("Extension")).toString().toLower(),
                                a.value(QLatin1String("ContentType")).toString());
            else if (r.name() == QLatin1String("Override"))
                overrides.insert(a.value(QLatin1String("PartName")).toString().mid(1),
                                 a.value(QLatin1String("ContentType")).toString());
        }
        if (r.hasError()) {
            setError(error, r.errorString());
            return false;
        }
    }

    // For the default main part this is "word/_rels/document.xml.rels".
    const QString relsName = QStringLiteral("word/_rels/") + mainPart.section(QLatin1Char('/'), -1) + ".rels";
    if (pkg.read(relsName, data)) {
        Reader r(data);
        while (r.step()) {
            if (!r.isStartElement() || r.name() != QLatin1String("Relationship"))
                continue;
            const auto a = r.attributes();
            Relationship rel;
            rel.type = a.value(QLatin1String("Type")).toString();
            rel.external = a.value(QLatin1String("TargetMode")) == QLatin1String("External");
            const QString target = a.value(QLatin1String("Target")).toString();
            rel.target = rel.external ? target : resolveTarget(target);
            // An internal target that climbs out of the package resolves to "" and the
            // relationship is dropped. A repeated Id replaces the earlier entry, so the last one
            // wins.
            if (!rel.external && rel.target.isEmpty())
                continue;
            m_rels.insert(a.value(QLatin1String("Id")).toString(), rel);
            // Only stored pictures travel with a carried paragraph.
            if (!rel.external && rel.type == kImageRel && !m_parts.contains(rel.target)) {
                QByteArray bytes;
                // Each image target is read once even when several ids point at it. If the entry
                // is missing the relationship stays, but with no stored bytes runs() and
                // appendParagraph treat it as no picture. The type comes from an Override, else
                // the Default for the extension, else imageType's guess.
                if (pkg.read(rel.target, bytes)) {
                    m_parts.insert(rel.target, bytes);
                    m_partTypes.insert(rel.target,
                                       overrides.value(rel.target, defaults.value(extensionOf(rel.target),
                                                                                  imageType(extensionOf(rel.target)))));
                }
            }
        }
        if (r.hasError()) {
            setError(error, r.errorString());
            return false;
        }
    }

    // The body's blocks, kept as tokens so that they can be written into another document. What is kept is
    // bounded by what a document of questions holds: a part of millions of tiny elements is refused early.
    Reader r(QByteArray{});
    qint64 fed = 0;
    bool tooLarge = false;
    const auto feed = [&]() {
        QByteArray chunk(256 * 1024, Qt::Uninitialized);
        const zip_int64_t got = zip_fread(documentXml.get(), chunk.data(), zip_uint64_t(chunk.size()));
        if (got <= 0)
            return false;
        fed += got;
        if (fed > kMaxEntrySize) {
            tooLarge = true;
            return false;
        }
        chunk.truncate(qsizetype(got));
        r.addData(chunk);
        return true;
    };
    bool partEnded = false;
    const auto nextToken = [&]() {
        for (;;) {
            r.readNext();
            if (r.tokenType() == QXmlStreamReader::DTD) {
                r.raiseError(QStringLiteral("文档含有 DTD 声明，已拒绝"));
                return false;
            }
            // In incremental mode the reader reports PrematureEndOfDocumentError when it has used
            // all its data; that is the cue to feed another piece and read again, not a real
            // error. When feeding stops, partEnded records it and the error stays set for the
            // check after the loop.
            if (r.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                return !r.hasError() && r.tokenType() != QXmlStreamReader::EndDocument;
            // The parser has used what it was given: the next piece, or the end of the part.
            if (!feed()) {
                partEnded = true;
                return false;
            }
        }
    };
    QList<std::pair<QString, QString>> rootNs;
    int depth = 0;
    int bodyDepth = -1;
    Block cur;
    bool inBlock = false;
    qint64 elements = 0;
    qint64 textChars = 0;
    while (nextToken()) {
        if (r.isStartElement()) {
            // Elements are counted across the whole part, not only inside blocks, and the nesting
            // check runs before depth grows, so no element deeper than kMaxNesting is entered.
            if (++elements > kMaxElements || depth >= kMaxNesting) {
                tooLarge = true;
                break;
            }
            ++depth;
            // Depth 1 is the root; its namespace declarations are copied into every block so
            // toBytes can redeclare any prefix this document's root binds differently.
            if (depth == 1) {
                for (const QXmlStreamNamespaceDeclaration &d : r.namespaceDeclarations())
                    rootNs.append({d.prefix().toString(), d.namespaceUri().toString()});
                continue;
            }
            // Only the first w:body is taken, normally at depth 2; bodyDepth stays -1 until then,
            // which keeps every block test below false.
            if (bodyDepth < 0 && r.namespaceUri() == kW && r.name() == QLatin1String("body")) {
                bodyDepth = depth;
                continue;
            }
            // Only these four w: elements directly under the body become blocks; other children,
            // such as w:sectPr, are passed over and never written back.
            if (bodyDepth > 0 && depth == bodyDepth + 1 && r.namespaceUri() == kW &&
                (r.name() == QLatin1String("p") || r.name() == QLatin1String("tbl") ||
                 r.name() == QLatin1String("sdt") || r.name() == QLatin1String("customXml"))) {
                inBlock = true;
                cur = Block();
                // A table, content control or custom-XML block travels whole, as one content paragraph.
                cur.table = r.name() != QLatin1String("p");
                cur.namespaces = rootNs;
            }
            if (inBlock) {
                Token t;
                t.kind = Token::Start;
                t.name = r.qualifiedName().toString();
                // Namespace declarations on the element are kept as xmlns attributes with an empty
                // namespace, ahead of its real attributes, so writeToken reproduces the bindings
                // the block's names rely on.
                for (const QXmlStreamNamespaceDeclaration &d : r.namespaceDeclarations())
                    t.attrs.append({d.prefix().isEmpty() ? QStringLiteral("xmlns")
                                                         : QStringLiteral("xmlns:") + d.prefix().toString(),
                                    QString(), d.namespaceUri().toString()});
                for (const QXmlStreamAttribute &a : r.attributes())
                    t.attrs.append({a.qualifiedName().toString(), a.namespaceUri().toString(), a.value().toString()});
                cur.tokens.append(t);
            }
        } else if (r.isEndElement()) {
            if (inBlock) {
                Token t;
                t.kind = Token::End;
                t.name = r.qualifiedName().toString();
                cur.tokens.append(t);
                // depth is still the closing element's depth here (it drops just below), so
                // equality with bodyDepth + 1 marks the end of the block itself.
                if (depth == bodyDepth + 1) {
                    inBlock = false;
                    cur.text = blockText(cur.tokens, cur.table);
                    m_blocks.append(cur);
                    if (m_blocks.size() > kMaxBlocks) {
                        tooLarge = true;
                        break;
                    }
                }
            }
            --depth;
        } else if (r.isCharacters() && inBlock) {
            // Every character inside a block counts, whitespace included, toward kMaxTextChars.
            textChars += r.text().size();
            if (textChars > kMaxTextChars) {
                tooLarge = true;
                break;
            }
            Token t;
            t.kind = Token::Text;
            t.text = r.text().toString();
            cur.tokens.append(t);
        }
    }
    if (tooLarge) {
        *this = DocxDocument();
        setError(error, tooLargeMessage());
        return false;
    }
    // The part may end right after its root element closes, before the parser has said so.
    const bool wholeAtEnd = partEnded && depth == 0 && bodyDepth > 0;
    if (r.hasError() && !wholeAtEnd) {
        const QString reason = r.errorString();
        *this = DocxDocument();
        setError(error, reason);
        return false;
    }
    if (bodyDepth < 0) {
        *this = DocxDocument();
        setError(error, QStringLiteral("文档没有正文"));
        return false;
    }
    // New ids of this document never meet the source's.
    m_nextId = 1;
    return true;
}

QString DocxDocument::paragraphText(int i) const
{
    // An index out of range gives "", the same as an empty paragraph.
    return i >= 0 && i < m_blocks.size() ? m_blocks[i].text : QString();
}

bool DocxDocument::isTable(int i) const
{
    // True for tables, content controls and custom-XML blocks alike, since any block not opened by
    // w:p is flagged this way.
    return i >= 0 && i < m_blocks.size() && m_blocks[i].table;
}

QList<DocxRun> DocxDocument::runs(int i) const
{
    // One DocxRun per top-level w:r in token order, pushed when that run closes. A w:r nested
    // inside an open run is ignored, and anything outside a run is skipped.
    QList<DocxRun> out;
    if (i < 0 || i >= m_blocks.size())
        return out;
    DocxRun run;
    bool inRun = false, inProps = false, inText = false;
    for (const Token &t : m_blocks[i].tokens) {
        const QString local = t.name.section(QLatin1Char(':'), -1);
        if (t.kind == Token::Start) {
            if (local == QLatin1String("r") && !inRun) {
                inRun = true;
                run = DocxRun();
            } else if (!inRun) {
                continue;
            } else if (local == QLatin1String("rPr")) {
                inProps = true;
            } else if (inProps) {
                const QString val = attrValue(t, QStringLiteral("val"));
                // A property with no val, or any val other than "0" or "false", turns it on:
                // <w:b/> is bold and <w:b w:val="0"/> is not.
                const bool on = val.isEmpty() || (val != QLatin1String("0") && val != QLatin1String("false"));
                if (local == QLatin1String("b"))
                    run.bold = on;
                else if (local == QLatin1String("i"))
                    run.italic = on;
                else if (local == QLatin1String("u"))
                    run.underline = !val.isEmpty() && val != QLatin1String("none");
                else if (local == QLatin1String("sz"))
                    run.sizePt = val.toDouble() / 2;
                else if (local == QLatin1String("color") && val != QLatin1String("auto"))
                    run.color = val;
                else if (local == QLatin1String("rFonts")) {
                    // The East Asian font is preferred and the ascii font is used only when that
                    // attribute is absent or empty.
                    run.font = attrValue(t, QStringLiteral("eastAsia"));
                    if (run.font.isEmpty())
                        run.font = attrValue(t, QStringLiteral("ascii"));
                }
            } else if (local == QLatin1String("t")) {
                inText = true;
            } else if (local == QLatin1String("tab")) {
                run.text += QLatin1Char('\t');
            } else if (local == QLatin1String("br")) {
                // Every w:br becomes '\v'; unlike blockText, no page break is told apart here.
                run.text += QLatin1Char('\v');
            } else if (local == QLatin1String("blip")) {
                // Matched by the relationships namespace and a name ending in "embed"; picturePart
                // is set only when the target's bytes are held, so a picture whose part could not
                // be read leaves the run without one.
                for (const Attr &a : t.attrs)
                    if (a.ns == kR && a.name.endsWith(QLatin1String("embed"))) {
                        const Relationship rel = m_rels.value(a.value);
                        if (!rel.external && m_parts.contains(rel.target))
                            run.picturePart = rel.target;
                    }
            }
        } else if (t.kind == Token::End) {
            if (local == QLatin1String("rPr"))
                inProps = false;
            else if (local == QLatin1String("t"))
                inText = false;
            else if (local == QLatin1String("r") && inRun) {
                inRun = false;
                out.append(run);
            }
        } else if (inText) {
            run.text += t.text;
        }
    }
    return out;
}

QString DocxDocument::addPart(const QByteArray &bytes, const QString &ext, const QString &contentType)
{
    // The counter advances past any name already taken. Example on a fresh load: image1.png, then
    // id rId2; if rId2 came from the source, rId3. An empty extension becomes "png". The return is
    // the relationship id that goes into r:embed.
    QString name;
    do
        name = QStringLiteral("word/media/image%1.%2").arg(m_nextId++).arg(ext.isEmpty() ? QStringLiteral("png") : ext);
    while (m_parts.contains(name));
    m_parts.insert(name, bytes);
    m_partTypes.insert(name, contentType);
    QString id;
    do
        id = QStringLiteral("rId%1").arg(m_nextId++);
    while (m_rels.contains(id));
    m_rels.insert(id, Relationship{kImageRel, name, false});
    return id;
}

void DocxDocument::appendBlock(const Block &b)
{
    // The text is recomputed so a block built from tokens reads the same way as a loaded one.
    Block copy = b;
    copy.text = blockText(copy.tokens, copy.table);
    m_blocks.append(copy);
}

void DocxDocument::appendParagraph(const DocxDocument &src, int i)
{
    if (i < 0 || i >= src.m_blocks.size())
        return;
    Block b = src.m_blocks[i];
    QHash<QString, QString> newIds; // source id → id here, so one picture used twice travels once
    for (Token &t : b.tokens) {
        // Walked from the end so removeAt(k) shifts only attributes already handled.
        for (qsizetype k = t.attrs.size() - 1; k >= 0; --k) {
            Attr &a = t.attrs[k];
            // Every attribute in the relationships namespace is treated as a relationship id of
            // the source, whatever its name.
            if (a.ns != kR)
                continue;
            if (!newIds.contains(a.value)) {
                const Relationship rel = src.m_rels.value(a.value);
                QString id;
                // Only a stored image or an external hyperlink is carried over; any other
                // relationship maps to "" and its attribute is removed from the token.
                if (!rel.external && rel.type == kImageRel && src.m_parts.contains(rel.target))
                    id = addPart(src.m_parts.value(rel.target), extensionOf(rel.target),
                                 src.m_partTypes.value(rel.target));
                else if (rel.external && rel.type == kHyperlinkRel) {
                    // The address is kept as text of the package; nothing fetches it.
                    do
                        id = QStringLiteral("rId%1").arg(m_nextId++);
                    while (m_rels.contains(id));
                    m_rels.insert(id, rel);
                }
                // The failed ones are cached as "" too, so a repeated id is resolved only once
                // either way.
                newIds.insert(a.value, id);
            }
            const QString id = newIds.value(a.value);
            if (id.isEmpty())
                t.attrs.removeAt(k);
            else
                a.value = id;
        }
    }
    appendBlock(b);
}

void DocxDocument::appendDocument(const DocxDocument &src)
{
    // Blocks are copied one at a time in source order, each with its own relationship renumbering.
    for (int i = 0; i < src.paragraphCount(); ++i)
        appendParagraph(src, i);
}

namespace {
DocxDocument::Token start(const QString &name, QList<DocxDocument::Attr> attrs = {})
{
    DocxDocument::Token t;
    t.kind = DocxDocument::Token::Start;
    t.name = name;
    t.attrs = std::move(attrs);
    return t;
}
DocxDocument::Token end(const QString &name)
{
    DocxDocument::Token t;
    t.kind = DocxDocument::Token::End;
    t.name = name;
    return t;
}
DocxDocument::Token chars(const QString &text)
{
    DocxDocument::Token t;
    t.kind = DocxDocument::Token::Text;
    t.text = text;
    return t;
}
DocxDocument::Attr wattr(const QString &local, const QString &value)
{
    // A w:-prefixed attribute in the main namespace, so appendParagraph(runs) can match it with
    // a.ns when copied.
    return DocxDocument::Attr{QStringLiteral("w:") + local, kW, value};
}
// Appends a start token directly followed by its end, an element with no content.
void empty(QList<DocxDocument::Token> &toks, const QString &name, QList<DocxDocument::Attr> attrs = {})
{
    toks.append(start(name, std::move(attrs)));
    toks.append(end(name));
}
} // namespace

void DocxDocument::appendParagraph(const QList<DocxRun> &runs)
{
    Block b;
    // The root's own namespace list, so toBytes adds no redeclaration for this block.
    b.namespaces = rootNamespaces();
    b.tokens.append(start(QStringLiteral("w:p")));
    for (const DocxRun &run : runs) {
        b.tokens.append(start(QStringLiteral("w:r")));
        // w:rPr is always written, even when the run sets no property. The order is rFonts, b, i,
        // u, color, then sz and szCs.
        b.tokens.append(start(QStringLiteral("w:rPr")));
        if (!run.font.isEmpty())
            empty(b.tokens, QStringLiteral("w:rFonts"),
                  {wattr(QStringLiteral("ascii"), run.font), wattr(QStringLiteral("hAnsi"), run.font),
                   wattr(QStringLiteral("eastAsia"), run.font)});
        if (run.bold)
            empty(b.tokens, QStringLiteral("w:b"));
        if (run.italic)
            empty(b.tokens, QStringLiteral("w:i"));
        if (run.underline)
            empty(b.tokens, QStringLiteral("w:u"), {wattr(QStringLiteral("val"), QStringLiteral("single"))});
        if (!run.color.isEmpty())
            empty(b.tokens, QStringLiteral("w:color"), {wattr(QStringLiteral("val"), run.color)});
        if (run.sizePt > 0) {
            // Points back to half-points: 10.5 gives "21". A size of 0 or less writes no size at
            // all.
            const QString half = QString::number(qRound(run.sizePt * 2));
            empty(b.tokens, QStringLiteral("w:sz"), {wattr(QStringLiteral("val"), half)});
            empty(b.tokens, QStringLiteral("w:szCs"), {wattr(QStringLiteral("val"), half)});
        }
        b.tokens.append(end(QStringLiteral("w:rPr")));
        // Tabs and line breaks are elements of their own between text pieces.
        QString piece;
        auto flush = [&] {
            if (piece.isEmpty())
                return;
            // xml:space="preserve" keeps leading and trailing spaces of the piece.
            b.tokens.append(start(QStringLiteral("w:t"),
                                  {{QStringLiteral("xml:space"), QStringLiteral("http://www.w3.org/XML/1998/namespace"),
                                    QStringLiteral("preserve")}}));
            b.tokens.append(chars(piece));
            b.tokens.append(end(QStringLiteral("w:t")));
            piece.clear();
        };
        // Example: "A\tB\nC" gives w:t "A", w:tab, w:t "B", w:br, w:t "C". '\r' is dropped, and
        // both '\v' and '\n' become w:br, which runs() later reads back as '\v'. An empty text
        // leaves a run holding only its properties.
        for (QChar c : run.text) {
            if (c == QLatin1Char('\t')) {
                flush();
                empty(b.tokens, QStringLiteral("w:tab"));
            } else if (c == QLatin1Char('\v') || c == QLatin1Char('\n')) {
                flush();
                empty(b.tokens, QStringLiteral("w:br"));
            } else if (c != QLatin1Char('\r')) {
                piece += c;
            }
        }
        flush();
        b.tokens.append(end(QStringLiteral("w:r")));
    }
    b.tokens.append(end(QStringLiteral("w:p")));
    appendBlock(b);
}

void DocxDocument::appendPicture(const QByteArray &bytes, const QString &ext, int widthPx, int heightPx)
{
    // The content type is guessed from the lowercased extension alone.
    const QString id = addPart(bytes, ext.toLower(), imageType(ext.toLower()));
    // 9525 EMU to the pixel at 96 dpi.
    const QString cx = QString::number(qint64(widthPx) * 9525);
    const QString cy = QString::number(qint64(heightPx) * 9525);
    // The same number serves as the drawing's docPr id and the picture's cNvPr id; it comes from
    // the counter shared with part names and relationship ids.
    const QString n = QString::number(m_nextId++);
    const QString aNs = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
    const QString picNs = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
    Block b;
    b.namespaces = rootNamespaces();
    auto &t = b.tokens;
    t << start(QStringLiteral("w:p")) << start(QStringLiteral("w:r")) << start(QStringLiteral("w:drawing"))
      << start(QStringLiteral("wp:inline"));
    empty(t, QStringLiteral("wp:extent"), {{QStringLiteral("cx"), {}, cx}, {QStringLiteral("cy"), {}, cy}});
    empty(t, QStringLiteral("wp:docPr"), {{QStringLiteral("id"), {}, n}, {QStringLiteral("name"), {}, "Picture " + n}});
    t << start(QStringLiteral("a:graphic"))
      << start(QStringLiteral("a:graphicData"), {{QStringLiteral("uri"), {}, picNs}})
      << start(QStringLiteral("pic:pic")) << start(QStringLiteral("pic:nvPicPr"));
    empty(t, QStringLiteral("pic:cNvPr"),
          {{QStringLiteral("id"), {}, n}, {QStringLiteral("name"), {}, "image." + ext}});
    empty(t, QStringLiteral("pic:cNvPicPr"));
    t << end(QStringLiteral("pic:nvPicPr")) << start(QStringLiteral("pic:blipFill"));
    // The blip carries the attribute in the relationships namespace, so runs() finds the picture
    // and appendParagraph can renumber it.
    empty(t, QStringLiteral("a:blip"), {{QStringLiteral("r:embed"), kR, id}});
    t << start(QStringLiteral("a:stretch"));
    empty(t, QStringLiteral("a:fillRect"));
    t << end(QStringLiteral("a:stretch")) << end(QStringLiteral("pic:blipFill")) << start(QStringLiteral("pic:spPr"))
      << start(QStringLiteral("a:xfrm"));
    empty(t, QStringLiteral("a:off"), {{QStringLiteral("x"), {}, "0"}, {QStringLiteral("y"), {}, "0"}});
    empty(t, QStringLiteral("a:ext"), {{QStringLiteral("cx"), {}, cx}, {QStringLiteral("cy"), {}, cy}});
    t << end(QStringLiteral("a:xfrm")) << start(QStringLiteral("a:prstGeom"), {{QStringLiteral("prst"), {}, "rect"}});
    empty(t, QStringLiteral("a:avLst"));
    t << end(QStringLiteral("a:prstGeom")) << end(QStringLiteral("pic:spPr")) << end(QStringLiteral("pic:pic"))
      << end(QStringLiteral("a:graphicData")) << end(QStringLiteral("a:graphic")) << end(QStringLiteral("wp:inline"))
      << end(QStringLiteral("w:drawing")) << end(QStringLiteral("w:r")) << end(QStringLiteral("w:p"));
    Q_UNUSED(aNs);
    appendBlock(b);
}

QByteArray DocxDocument::toBytes(QString *error) const
{
    // word/document.xml
    QByteArray doc;
    {
        QXmlStreamWriter w(&doc);
        w.writeStartDocument(QStringLiteral("1.0"), true);
        w.writeStartElement(QStringLiteral("w:document"));
        // Each block's tokens are written as qualified names, so these declarations bind the
        // prefixes its elements use.
        for (const auto &[prefix, uri] : rootNamespaces())
            w.writeAttribute(QStringLiteral("xmlns:") + prefix, uri);
        w.writeStartElement(QStringLiteral("w:body"));
        for (const Block &b : m_blocks) {
            bool first = true;
            for (const Token &t : b.tokens) {
                writeToken(w, t);
                // Attributes can only be added while a start tag is still open, so the extra
                // declarations go right after the block's first element is written. Example: a
                // source root binding "w14" gives that block's w:p an xmlns:w14 attribute; a
                // prefix bound identically here, or declared on the element itself, is skipped.
                if (first && t.kind == Token::Start) {
                    // Prefixes the block's source declared differently from this document's root.
                    for (const auto &[prefix, uri] : b.namespaces) {
                        bool same = false;
                        for (const auto &[p2, u2] : rootNamespaces())
                            same = same || (p2 == prefix && u2 == uri);
                        bool own = false;
                        for (const Attr &a : t.attrs)
                            own = own || a.name == (prefix.isEmpty() ? QStringLiteral("xmlns")
                                                                     : QStringLiteral("xmlns:") + prefix);
                        if (!same && !own)
                            w.writeAttribute(prefix.isEmpty() ? QStringLiteral("xmlns") : "xmlns:" + prefix, uri);
                    }
                    first = false;
                }
            }
        }
        // Each saved document gets this section: page size 11906 by 16838 twentieths of a point
        // (A4 portrait), margins 1440 top and bottom and 1800 left and right, that is one inch and
        // one and a quarter.
        w.writeStartElement(QStringLiteral("w:sectPr"));
        w.writeEmptyElement(QStringLiteral("w:pgSz"));
        w.writeAttribute(QStringLiteral("w:w"), QStringLiteral("11906"));
        w.writeAttribute(QStringLiteral("w:h"), QStringLiteral("16838"));
        w.writeEmptyElement(QStringLiteral("w:pgMar"));
        for (const char *side : {"top", "bottom"})
            w.writeAttribute(QStringLiteral("w:") + QLatin1String(side), QStringLiteral("1440"));
        for (const char *side : {"left", "right"})
            w.writeAttribute(QStringLiteral("w:") + QLatin1String(side), QStringLiteral("1800"));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndDocument();
    }
    QByteArray rels;
    {
        QXmlStreamWriter w(&rels);
        w.writeStartDocument(QStringLiteral("1.0"), true);
        w.writeStartElement(QStringLiteral("Relationships"));
        w.writeDefaultNamespace(kPkgRels);
        // Ids are sorted as strings, so "rId10" comes before "rId2"; the order only makes the
        // output repeatable.
        QStringList ids = m_rels.keys();
        std::sort(ids.begin(), ids.end());
        for (const QString &id : ids) {
            const Relationship &rel = m_rels[id];
            w.writeEmptyElement(QStringLiteral("Relationship"));
            w.writeAttribute(QStringLiteral("Id"), id);
            w.writeAttribute(QStringLiteral("Type"), rel.type);
            if (rel.external) {
                w.writeAttribute(QStringLiteral("Target"), rel.target);
                w.writeAttribute(QStringLiteral("TargetMode"), QStringLiteral("External"));
            } else {
                // Internal targets are stored package-relative with a leading "word/", and mid(5)
                // strips those five characters.
                w.writeAttribute(QStringLiteral("Target"), rel.target.mid(5)); // relative to word/
            }
        }
        w.writeEndElement();
        w.writeEndDocument();
    }
    QByteArray types;
    {
        QXmlStreamWriter w(&types);
        w.writeStartDocument(QStringLiteral("1.0"), true);
        w.writeStartElement(QStringLiteral("Types"));
        w.writeDefaultNamespace(kCT);
        w.writeEmptyElement(QStringLiteral("Default"));
        w.writeAttribute(QStringLiteral("Extension"), QStringLiteral("rels"));
        w.writeAttribute(QStringLiteral("ContentType"),
                         QStringLiteral("application/vnd.openxmlformats-package.relationships+xml"));
        w.writeEmptyElement(QStringLiteral("Default"));
        w.writeAttribute(QStringLiteral("Extension"), QStringLiteral("xml"));
        w.writeAttribute(QStringLiteral("ContentType"), QStringLiteral("application/xml"));
        w.writeEmptyElement(QStringLiteral("Override"));
        w.writeAttribute(QStringLiteral("PartName"), QStringLiteral("/word/document.xml"));
        w.writeAttribute(QStringLiteral("ContentType"), kDocumentType);
        QStringList names = m_parts.keys();
        std::sort(names.begin(), names.end());
        for (const QString &name : names) {
            w.writeEmptyElement(QStringLiteral("Override"));
            w.writeAttribute(QStringLiteral("PartName"), QLatin1Char('/') + name);
            // A part with no recorded type gets imageType's guess from its extension.
            w.writeAttribute(QStringLiteral("ContentType"), m_partTypes.value(name, imageType(extensionOf(name))));
        }
        w.writeEndElement();
        w.writeEndDocument();
    }
    const QByteArray pkgRels = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>");

    // Fixed parts first, then the stored parts in sorted order.
    QList<std::pair<QString, QByteArray>> entries = {{QStringLiteral("[Content_Types].xml"), types},
                                                     {QStringLiteral("_rels/.rels"), pkgRels},
                                                     {QStringLiteral("word/document.xml"), doc},
                                                     {QStringLiteral("word/_rels/document.xml.rels"), rels}};
    QStringList names = m_parts.keys();
    std::sort(names.begin(), names.end());
    for (const QString &name : names)
        entries.append({name, m_parts.value(name)});

    zip_error_t ze;
    zip_error_init(&ze);
    // An empty, growable in-memory source that will receive the finished archive.
    zip_source_t *src = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t *za = src ? zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &ze) : nullptr;
    auto fail = [&](const QString &why) {
        if (za)
            zip_discard(za);
        if (src)
            zip_source_free(src);
        zip_error_fini(&ze);
        setError(error, why);
        return QByteArray();
    };
    if (!za)
        return fail(QStringLiteral("无法建立文档包"));
    // One extra reference keeps the source alive through zip_close, which would otherwise free it,
    // so its bytes can be read back below.
    zip_source_keep(src);
    for (const auto &[name, bytes] : entries) {
        // With freep 0 each entry refers to the bytes held in entries, which stay alive until
        // zip_close has written them. ZIP_FL_OVERWRITE lets a later entry of the same name replace
        // an earlier one.
        zip_source_t *s = zip_source_buffer(za, bytes.constData(), bytes.size(), 0);
        if (!s || zip_file_add(za, name.toUtf8().constData(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (s)
                zip_source_free(s);
            return fail(QString::fromUtf8(zip_strerror(za)));
        }
    }
    if (zip_close(za) != 0)
        return fail(QString::fromUtf8(zip_strerror(za)));
    // The archive is gone after a successful close, so it is cleared before any later path could
    // discard it twice.
    za = nullptr;
    QByteArray out;
    // Reads the whole finished archive back: seek to the end for its length, back to the start,
    // then one read of exactly that length; a short read clears the result.
    if (zip_source_open(src) == 0) {
        zip_source_seek(src, 0, SEEK_END);
        const zip_int64_t len = zip_source_tell(src);
        zip_source_seek(src, 0, SEEK_SET);
        if (len > 0) {
            out.resize(len);
            if (zip_source_read(src, out.data(), len) != len)
                out.clear();
        }
        zip_source_close(src);
    }
    zip_source_free(src);
    zip_error_fini(&ze);
    // An empty result, from a failed read-back or a zero length, is reported as a failure to build
    // the package.
    if (out.isEmpty())
        setError(error, QStringLiteral("无法建立文档包"));
    return out;
}

bool DocxDocument::save(const QString &path, QString *error, bool *nameInDoubt) const
{
    // Cleared first, then passed through to writeFileAtomic, which may set it.
    if (nameInDoubt)
        *nameInDoubt = false;
    const QByteArray bytes = toBytes(error);
    // toBytes has already set the error when it returns nothing.
    if (bytes.isEmpty())
        return false;
    QString why;
    if (!writeFileAtomic(path, bytes, &why, nameInDoubt)) {
        setError(error, QStringLiteral("无法写入文件 <%1>：%2").arg(path, why));
        return false;
    }
    return true;
}
} // namespace platform
