#pragma once
// The file utility object: paths and names, file and folder operations, text files and encodings,
// temporary files, sorting, file-type tests and display widths. One shared instance per process
// (ModPublic::m_cFilePath), though any code may make its own.
//
// The members are grouped by area; each group is implemented in its own source file, named in the
// group's heading. The groups in gui/ show dialogs or read widgets: they belong to the zcommongui library, so
// that this one links no widgets, and code that calls them links zcommongui.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <vector>

#include "common/vbarray.h"

class QWidget;
class QComboBox;
class QFont;
class QListWidget;
class Settings;

class clsFilePath
{
public:
    clsFilePath();
    ~clsFilePath();

    // ---- paths and names (clsFilePath.cpp) ----
    // '/' is the only separator. Positions count UTF-16 code units from 1. Nothing here throws.

    // The last part of the path; a trailing '/' is kept ("/a/b/" → "b/").
    QString GetFileName(const QString &path);
    // The text after the last dot of the last part, lower-cased; "" when that part has no dot.
    QString getFileExtName(const QString &file);
    // Everything up to and including the last '/'; "" when there is none.
    QString getFilePathName(const QString &file);
    // The name without folder and extension. The extension dot is the last dot of the name that leaves at
    // most four characters after it; every other dot of the name becomes "_". With killnum, a leading
    // number and its "_" are dropped ("01_intro" → "intro").
    QString getFileTitleName(const QString &file, bool killnum);
    // The path without trailing '/' ("/" gives "").
    QString justPath(const QString &path);
    // The absolute path of the folder's parent; "" when the folder does not exist or is the root.
    QString parentPath(const QString &folder);
    // There are no drives here: always "".
    QString getFnameDrivePath(const QString &file);
    // The path shortened with "..." in place of the folders it drops, to fit `width` twips (less the
    // window's one-pixel drawing width) in the window's font; "" without a window. (gui/clsFilePath_shorten.cpp)
    QString shortedFileName(const QWidget *window, const QString &path, int width);
    // There is no system or Windows folder here: both answer "".
    QString SystemDirectory();
    QString WindowsDirectory();
    // Starts the program of the command line, its arguments split as a shell would split them but never
    // through a shell; answers the process id, 0 on failure.
    double execCmd(const QString &cmdLine);
    // The word of the trimmed text at `pos` (1-based; clamped to 1..length); pos is set to the word's
    // first character. Separators: blank, CR, LF , . ; : ， 。
    QString getWordByPos(const QString &text, int &pos);
    // Always "".
    QString hzsFirstCode(const QString &text);
    // The upper bound of an array; 0 when it is not allocated.
    int uboundL(const std::vector<int32_t> &values);
    int uboundB(const QByteArray &bytes);

    // ---- file and folder operations and walks (clsFilePath_files.cpp) ----
    // Name lists are filled from index 1; a listing that finds nothing, or fails, leaves the caller's array
    // exactly as it was. Listings are sorted by the upper-cased names (UTF-16 code units). A "file" is a
    // regular file or a link to one; a "folder" is a real folder: linked folders are never walked into,
    // counted, copied through or deleted through. Renames and moves never replace an existing target.
    // No member throws.

    // The files of the folder whose extension matches ext (case-insensitive; "*" all, "" no extension),
    // dot-names left out; full paths (folder/name) when keepPath. Answers the count.
    int getAllFnameInPath(const QString &folder, const QString &ext, vb::Array1<QString> &names, bool keepPath);
    // Every file of the folder, dot-names included. The folder argument loses its trailing '/'.
    int AllFiles(QString &folder, vb::Array1<QString> &names, bool fullPath);
    // The direct subfolders. One trailing '/' of the folder argument is removed.
    int getAllPathInPath(QString &folder, vb::Array1<QString> &names, bool fullpathname);
    // One entry of a folder as a folder import reads it: by the bytes of its name, which need not be UTF-8.
    struct folderEntry
    {
        enum class kind { file, folder, other };
        QByteArray native; // the name as the file system holds it: open the entry by these bytes
        QString name;      // UTF-8, or the ANSI code page for a name that is not UTF-8: titles and messages
        kind type = kind::other;
        QString what; // for other: what it is, in words ("管道", "目录的链接", ...)
    };
    // The entries of the folder whose path bytes are given, sorted as the listings are: folders, and the
    // files and other entries (pipes, devices, links to folders, dangling links) whose names match ext as
    // getAllFnameInPath matches it, dot-names included. False (errno kept) when the folder cannot be read.
    static bool folderEntries(const QByteArray &folder, const QString &ext, std::vector<folderEntry> &out);
    int subFilecount(const QString &folder);
    int subPathCount(const QString &folder);
    // Counts over the whole tree; what can be read is counted. Lets window messages run after each folder.
    int pathTotalsubFiles(const QString &folder);
    int pathTotalsubPaths(const QString &folder);
    // Bytes of all files of the tree; unreadable parts add nothing; 0 for a missing folder.
    double pathTotalSize(const QString &folder);
    // The file's length; -1 when it is missing, not a file, or longer than a 32-bit length holds.
    int32_t filesize(const QString &file);
    bool fileExist(const QString &file);
    bool pathExist(const QString &folder);
    bool fileOrPathExist(const QString &path);
    // True when the folder is missing or holds nothing at all.
    bool pathIsNull(const QString &folder);
    // 0x10 folder or 0x20 file, plus 0x01 when the owner may not write and 0x02 for a dot-name; -1 when
    // the path does not exist.
    int32_t getFileAttr(const QString &path);
    // Makes every missing folder along the path; blank parts are skipped and parts are trimmed of blanks.
    bool createPath(const QString &path);
    // Creates the file empty when missing; an existing file keeps its content.
    bool createNullFile(const QString &file);
    bool createFilex(const QString &file);
    // The file and folder operations below refuse (false, errno EBUSY) a file of a library this program has open,
    // its log or index, a library another program has open (or one of which that cannot be told), and a folder
    // holding any of them: a folder is walked once, every file inside asked (platform::TreeDoor), and a delete,
    // move or copy of it acts on that walk. heldRefusal says why in Chinese ("" when `path` is free).
    static QString heldRefusal(const QString &path);
    // Without force, a file its owner may not write is refused. True when the file is gone afterwards.
    bool delFile(const QString &file, bool force);
    // The folder and everything in it; the argument loses its trailing '/'. True when it is gone; else `why`
    // (when given) gets the refusal or what stayed and why.
    bool deletePath(QString &folder, bool force, QString *why = nullptr);
    // A target that is an existing folder receives the file under its own name.
    bool copyFile(const QString &source, const QString &target, bool overwritefiles);
    bool moveFileToPath(const QString &file, const QString &target);
    // Copies the source folder with everything in it into the target folder (target/<source name>).
    bool copyPath(const QString &source, const QString &target, bool overwritefiles);
    // Moves or renames a folder; a target ending in '/' receives it under its own name.
    bool movePath(const QString &oldFolder, const QString &newFolder);
    bool renameFile(const QString &oldFile, const QString &newFile);
    bool renamePath(const QString &oldFolder, const QString &newFolder);
    // Renames the file, in its own folder, to its title (getFileTitleName) with the new extension.
    bool changeFileExt(const QString &file, const QString &ext);
    // Null-safe field readers: 0 / "" for Null. convTnum rounds half to even and answers 0 for what does not
    // convert to a 32-bit integer; convTx trims blanks.
    int32_t convTnum(const QVariant &value);
    QString convTx(const QVariant &value);

    // ---- display widths and size texts (clsFilePath_widths.cpp) ----
    // The width of a text is its length in the ANSI code page: 1 for ASCII, 2 for a Chinese character.

    int ddStrlen(const QString &text);
    // The longest start (end) of the text whose width is at most n; a character is never cut in half.
    QString ddStrLeft(const QString &text, int n);
    QString ddStrRight(const QString &text, int n);
    // The size in kilobytes (megabytes), rounded up, followed by "K" ("M") unless onlyNum: 1024 → "1K",
    // 1025 → "2K".
    QString lenKstr(qint64 bytes, bool onlyNum);
    QString lenKstrDbl(double bytes, bool onlyNum);
    QString lenMstr(qint64 bytes, bool onlyNum);

    // ---- text files and encodings (clsFilePath_text.cpp) ----
    // Texts live in memory as QString and on disk in the ANSI code page. UTF-16LE (FF FE at the start) and
    // UTF-8 files are recognised and turned into ANSI when loaded. Every save replaces the file atomically:
    // a failed save leaves the old file whole. No member throws or shows a message.

    // The whole file into bytes; answers its length. 0 for a missing, empty or unreadable file, and then
    // `bytes` is left as it was.
    int loadBinFile(const QString &file, QByteArray &bytes);
    // The whole file as 32-bit values, low byte first, into values[0 .. L/4]; the last element holds the
    // 1 to 3 trailing bytes (0 when L is a multiple of 4). Answers L/4, the last index; 0 on failure.
    int loadBinFileLong(const QString &file, std::vector<int32_t> &values);
    // Replaces the file with `bytes`; answers 1, or 0 on failure. An empty array is "unallocated": 0, and
    // the file is not touched. The save members give the reason of a failure in `error` and set `nameInDoubt`
    // when the file stands whole at its name and only its folder's sync failed (platform::writeFileAtomic).
    int saveBinFile(const QString &file, const QByteArray &bytes, QString *error = nullptr,
                    bool *nameInDoubt = nullptr);
    // The file's bytes read as ANSI, no encoding test; "" when missing, empty or unreadable.
    QString loadTxtFile(const QString &file);
    // The file's text with its encoding recognised: UTF-16LE, then UTF-8, otherwise ANSI.
    QString loadTxtFileWithConv(const QString &file);
    // The same text as ANSI bytes, for a reader that decodes it piece by piece; "" when it could not be read.
    QByteArray loadTxtFileAsAnsi(const QString &file);
    // The non-blank lines of an ANSI file, trimmed of spaces, into lines[1 .. n]; answers n. Lines end at
    // CR LF, CR or LF. `lines` is untouched when no line qualifies; element 0 keeps what it held.
    int loadTxtListFile(const QString &file, vb::Array1<QString> &lines);
    // Replaces the file with lines[1 .. n] in ANSI, each followed by CR LF; 1, or 0 on failure (n beyond the
    // array included: the old file stays).
    int saveTxtListFile(const QString &file, const vb::Array1<QString> &lines, int n, QString *error = nullptr,
                        bool *nameInDoubt = nullptr);
    // Replaces the file with the text in ANSI followed by CR LF; 1, or 0 on failure.
    int saveTxtFile(const QString &file, const QString &text, QString *error = nullptr, bool *nameInDoubt = nullptr);
    // Appends the line in ANSI and CR LF, creating the file when missing; False on failure.
    bool appendToTxtFile(const QString &file, const QString &line);
    bool add2TxtFile(const QString &file, const QString &line);
    // The whole file read as ANSI; a missing file is created empty and gives "".
    QString getFromTxtFile(const QString &file);
    // The file's non-blank lines (isNullLine), each followed by CR LF; "" when none or on failure.
    QString delAllSpaceLines(const QString &file);
    // The folder's files of extension `ext` ("*" for all), each as 《i》title CR LF CR LF text CR LF CR LF.
    QString getAllNRInPath(const QString &folder, const QString &ext);
    // True when every character is a space, a full-width space or NUL; True for "".
    bool isNullLine(const QString &line);
    // True when the buffer starts with the UTF-16LE byte-order mark FF FE.
    bool binIsUnicode(const QByteArray &bytes);
    // True when the buffer looks like UTF-8: plain ASCII, or text whose first kilobyte after the leading ASCII
    // holds three- or four-byte characters, and that stays well-formed UTF-8 to its end (see the source).
    bool binIsUTF8(const QByteArray &bytes);
    // True when EF BB BF stands near the start (indexes 0 .. 490 of a buffer of more than ten bytes).
    bool binIsUTF8_3(const QByteArray &bytes);
    // UTF-16LE after a leading byte-order mark into ANSI, in place; answers the new length.
    int unicode2ANSI(QByteArray &bytes);
    // The whole UTF-8 buffer (a leading byte-order mark dropped) into ANSI, in place; answers the new length.
    int UTF82ANSI(QByteArray &bytes);
    // The text up to its first NUL as UTF-8 bytes.
    QByteArray EncodeToBytes(const QString &text);
    // UTF-8 bytes up to the first zero byte, decoded, as UTF-16LE bytes (two a code unit).
    QByteArray DecodeToBytes(const QByteArray &utf8);
    // True when the text holds at least three "%".
    bool isUTF8Str(const QString &text);

    // ---- file-type tests (clsFilePath_types.cpp) ----
    // Formats are extensions without the dot. The class lists come from ModPublic's file-type class table
    // (1 text, 2 picture, 3 office, 4 wmp, 5 Flash, 6 realPlayer, 7 pdf, 8 web page, 9 link).

    // True when the lower-cased ext equals an entry of class classNo's list (not trimmed, no dot removed).
    bool isBookGS(const QString &ext, int16_t classNo);
    bool isTxtLiked(const QString &ext);
    bool isJpgLiked(const QString &ext);
    bool isDocLiked(const QString &ext);
    bool isWMPLiked(const QString &ext);
    bool isRMLiked(const QString &ext);
    bool isHtmLiked(const QString &ext);
    bool isLinked(const QString &ext);
    // The class of a format (trimmed, lower-cased): the first of 1, 2, 3, 4, 6, 8, 9 whose list holds it,
    // else 7 for "pdf", 5 for "swf", else 0.
    int16_t getGsType(const QString &ext);
    // True when ext is of the kind: a class number ("0" matches every format of no class) or a format.
    bool gsIsLiked(const QString &ext, const QString &kind);

    // ---- temporary files, backups and shell opening (clsFilePath_tmp.cpp) ----
    // Temporary files live in this process's own folder (platform::tmpDir()), which it alone empties; the
    // rotating names tmp4301 … tmp4330 come from one counter for the whole process. A name made from a title
    // or a format never leaves that folder. Opening hands a file URL to the desktop, never a command string.

    // A temporary file name; makes the folder, creates no file. With btname: folder/btname.ext, both made
    // safe names ("" when the result would still lie outside the folder; an empty ext leaves a trailing dot).
    // Without: the next rotating name, folder/tmp43nn.ext, ext trimmed and "dat" when empty. "" on failure.
    QString tmpFileName(const QString &ext = QString(), const QString &btname = QString());
    // Deletes everything in this process's temporary folder.
    void clearTmpPath();
    // The user's temporary folder, without trailing '/'.
    QString getSystemTmpPath();
    // Creates a new empty file, prefix (its first three characters) + unique part + ".tmp", in `folder` or,
    // when that is "", in this process's temporary folder; answers its path, "" on failure.
    QString GetTempName(const QString &prefix, const QString &folder = QString());
    // As GetTempName; with ext, answers the created name followed by "." and ext, a file that does not exist.
    QString GetTempFile(const QString &ext, const QString &prefix, const QString &folder = QString());
    // Copies the file to folder/title + 01, 02, … + ".bak", the first that is free; answers that name, "" when
    // the file is missing or the copy failed.
    QString backupFile(const QString &file);
    // The file itself when it does not exist, else folder/title + the first free number (at least nCount
    // digits) + "." + extension. Creates nothing.
    QString getNewFileNameByNum(const QString &file, int16_t nCount);
    // Writes the text (ANSI, CR LF after it) to a rotating temporary .txt file and opens it.
    double shellShowText(const QString &text);
    // The write of shellShowText alone: the temporary file's name, "" when it could not be written (why, when
    // given, says the reason). For a window that writes on a worker and hands the file over itself.
    QString writeShownText(const QString &text, QString *why = nullptr);
    // Opens the file with the desktop's program. Answers 33 when the desktop took it, 31 when it did not, 0 when
    // nothing was tried (no file name, or the user declined). A launcher or program (the desktop opener's list:
    // .desktop, scripts, Java archives, ELF and Windows programs) is opened only after the user agrees, asked
    // over `owner` with No as the default; nothing is ever made executable. The working folder has no meaning
    // for the desktop and is not used.
    double shellShowFile(const QString &file, const QString &workingFolder, QWidget *owner = nullptr);

    // ---- file, colour and font dialogs (gui/clsFilePath_dialogs.cpp) ----
    // The open or save dialog of `dialog`'s window, which remembers its last file name and filter. The filter
    // is "description|patterns|…"; its default extension is the (up to) three letters or digits after its
    // first "." ("mdb" without a dot). An initial path that names an existing file gives the start folder and
    // the name; a folder is the start folder; any other path starts in its folder part. Only an open dialog
    // offers the name remembered from its last use. Saving over an existing file is confirmed first unless the
    // caller says it asks itself. A given defaultExt replaces the filter's default extension. Answers the chosen
    // path trimmed of blanks, "" when cancelled.
    QString getAfile(QWidget *dialog, const QString &title, bool open, const QString &initialPath,
                     const QString &filter, bool callerConfirmsOverwrite = false,
                     const QString &defaultExt = QString());
    // A save dialog's looks at the chosen name (a file the engine holds here, a file already there) run on a
    // worker; one that does not answer within a moment is waited for by this wait, which a window installs
    // (ui/DialogChoiceWait): it runs work on a worker, shows the wait over `window` (its seconds, 中止, Esc) and
    // answers whether work ran to its end. Without one the look is simply waited for.
    using ChoiceWait = std::function<bool(QWidget *window, const QString &waiting, std::function<void()> work)>;
    static void setChoiceWait(ChoiceWait wait);
    // Colours are COLORREF values: red in the low byte.

    // Shows the colour dialog starting from `colour`; True with the chosen colour written back, False when
    // cancelled (colour unchanged).
    bool setColor(QWidget *dialog, const QString &title, int32_t &colour);
    // Shows the font dialog starting from `font`; True with the chosen font written back, False when cancelled.
    // The dialog offers no colour: `colour` comes back as it went in.
    bool setfont(QWidget *dialog, const QString &title, QFont &font, int32_t &colour);

    // ---- file-name sorting (clsFilePath_sort.cpp) ----
    // Each sorts names(1 .. n) in place, ascending, by a key of the name's title (the name without folder and
    // extension), in O(n log n) and without running any message: entries with equal keys end in the order an
    // exchange sort gives (for keys 2, 2, 1: 1, the second 2, the first 2), which is not their old order. n beyond
    // the array stops the sort there, as that exchange sort stops.

    // By the title padded with blanks to the first title's length + 6, in Chinese reading (pinyin) order with
    // Latin letters before Chinese characters, ignoring case and width.
    void sortfnamesByStr(vb::Array1<QString> &names, int32_t n);
    // By the title, code unit by code unit.
    void sortfnamesByChnStr(vb::Array1<QString> &names, int32_t n);
    // By the last run of ASCII digits in the title (0 when none or beyond 32 bits): a2 before a10.
    void sortfnamesByNum(vb::Array1<QString> &names, int32_t n);
    // By the title read as a whole number after each sep in it became "0"; a title that is no number ends
    // the sort where it is met.
    void sortfnames3(vb::Array1<QString> &names, int32_t n, const QString &sep);
    // By creation (last-write) time to the second; a missing file sorts first. False, names untouched, when n
    // goes beyond the array.
    bool sortfnamesByCreateDate(vb::Array1<QString> &names, int32_t n);
    bool sortfnamesByWriteDate(vb::Array1<QString> &names, int32_t n);

    // ---- combo and list-box history (gui/clsFilePath_history.cpp) ----
    // A combo box's history section holds 条数 (count), 当前 (the current text) and 条目1 … 条目N. Each entry's
    // item data (Qt::UserRole) is the caller's id; the combo box's "Tag" property is the index last added,
    // replaced or found. Entries compare exactly, case included.

    // Clears the combo box and fills it from the section (at most 1,000 entries; empty ones skipped).
    void comboLoadFromIni(QComboBox *combo, const Settings &ini, const QString &section);
    void comboSaveToIni(QComboBox *combo, Settings &ini, const QString &section);
    // Replaces the file with the entries, one an ANSI line ending in CR LF; an empty list removes the file.
    // False when the file could not be replaced (the old one stays whole) or removed; `error`, when given,
    // then gets the file and the reason, for the caller to show.
    bool comboSaveToFile(QComboBox *combo, const QString &file, QString *error = nullptr);
    // Appends every line of the file, empty ones included; a missing file is created empty.
    void comboLoadFromFile(QComboBox *combo, const QString &file);
    // Selects the entry when present; else appends it, or, with maxNum entries (maxNum > 0), replaces the
    // entry after the selected one, wrapping to the first. Answers the entry's index.
    int comboAddItem(QComboBox *combo, const QString &text, int16_t maxNum, int32_t id);
    // The index of the text, appended first when missing.
    int listboxAddItem(QListWidget *list, const QString &text);
    // The item data of the first entry equal to the text; 0 when none.
    int32_t getItemDatafromCombo(QComboBox *combo, const QString &text);
    // Removes the last entry equal to the text and answers its index; 0 when none.
    int comboRemoveItem(QComboBox *combo, const QString &text);

    // ---- shortcut files and links (clsFilePath_links.cpp) ----
    // A link text is a shortcut's target, one NUL, then its working folder; an internet shortcut's link text
    // is its URL alone. Shortcut files (.lnk) and internet shortcuts (.url) are read and written as files
    // only: nothing here follows, opens or runs a target.

    // True when the lower-cased path holds "http:" anywhere ("https:" does not).
    bool isURL(const QString &path);
    // The link text of a shortcut file: for "lnk" target, NUL, working folder (the NUL is always there);
    // for "url" the URL; "" for any other extension or a file that cannot be read as a shortcut.
    QString getPathLink(const QString &file);
    // The same for the bytes of a shortcut file already read, by the extension ext ("lnk" or "url").
    static QString linkTextOf(const QString &ext, const QByteArray &bytes);
    // Splits a link text at its first NUL: answers the target and sets `workingDir` to the rest. A text
    // without NUL is answered whole and `workingDir` becomes "".
    QString getLinkPath(const QString &linkText, QString &workingDir);
    // Writes a shortcut file from a link text. kind "link" or "lnk" (exactly, lower case): a .lnk whose
    // target and working folder come from the text (without NUL the working folder of an existing file is
    // kept); "url": an internet shortcut. Any other kind writes nothing and answers True. False when the
    // file could not be written, or for a URL holding a line break or NUL (it would forge other keys), with the
    // reason in `error`; `nameInDoubt` when the file stands whole but its folder could not be synced.
    bool createPathLink(const QString &file, const QString &kind, const QString &linkText, QString *error = nullptr,
                        bool *nameInDoubt = nullptr);

    // ---- web text (clsFilePath_html.cpp) ----

    // The plain text of an HTML file, lines ending in CR LF. The bytes are decoded by their byte-order
    // mark, else the page's <meta> charset, else the ANSI code page. Nothing is fetched and no script
    // runs. "" for a missing or unreadable file.
    QString loadHtmToTxt(const QString &file);
    // Undoes percent-escapes of UTF-8 text ("%E4%B8%AD" → "中", "a%20b" → "a b"); "" when a "%" is not
    // followed by one or two hexadecimal digits. A character above U+007F stands for its UTF-8 bytes.
    QString convHtmString2unicode(const QString &text);

    // ---- Chinese numerals (clsFilePath_numerals.cpp) ----
    // Numeral characters: ○ 〇 零 一 二 两 三 四 五 六 七 八 九 十 百 千 万 亿 and the financial forms
    // 壹 贰 叁 肆 伍 陆 柒 捌 玖 拾 佰 仟. Values are 64-bit.

    // Every run of numeral characters in the text replaced by its decimal value (第一章第二节 → 第1章第2节).
    QString replaceChineseNUm(const QString &text);
    // True when `ch` occurs in the numeral characters (so "" is True).
    bool isChineseNum(const QString &ch);
    // The decimal value of a numeral: 二十一万 → 210000, 三十亿 → 3000000000, 二〇二四 → 2024; "0" for "".
    // Characters that are not numerals are passed over; "" when the value does not fit in 64 bits.
    QString ChineseNumToNum2(const QString &text);
    // An amount in financial numerals as an arithmetic expression: 壹万贰仟元 → (1)*10000+2*1000*1.
    QString ChineseNumToNum(const QString &text);
    // A decimal number (digits, optionally "." and more digits) in Chinese numerals: 105 → 一百○五,
    // 3.14 → 三点一四. "" for anything but digits; for 10^16 or more a message says so and "" is answered.
    QString NumToChineseNum(const QString &number);

    // ---- library-file identification (clsFilePath_db.cpp) ----
    // Each opens the file as a database (shared, read-write), looks, and closes it again; a missing, locked,
    // read-only, empty or damaged file, or one that is no database, answers False. Nothing is written.

    // True when the file holds a table of that name (compared without case).
    bool dbContainTab(const QString &file, const QString &tableName);
    // True when the file exists and holds tables "tree" and "nr".
    bool isTreeBookDB(const QString &file);
    // isTreeBookDB, and ZelvaneLibID is 2018 on table "tree" and 3018 on table "nr": a library file.
    bool isZELVFile(const QString &file);
    // True when the file exists and holds the tables "zlx", "lx" and "分类文章" of the older layout.
    bool isDualLXBookDB(const QString &file);

    // ---- password text encoding (clsFilePath_passwd.cpp) ----
    // The older stored form of a password: eight decimal digits per byte of the text in the ANSI code page,
    // with a random mask per byte, so two encodings of one text differ. Stored passwords are hashes now; this
    // form is still read, and replaced the next time a password is written.

    // "" for an empty text or on failure.
    QString Encode(const QString &text);
    // The text Encode was given; "" for an empty text or anything Encode cannot have made.
    QString Decode(const QString &text);

private:
    // ---- state of the paths and names group ----
    // The text before its first NUL; the whole text when it holds none.
    static QString cutAtNull(const QString &text);
    // The text followed by blanks up to `width` characters; unchanged when already that long.
    static QString padRight(const QString &text, int width);

    // ---- state of the temporary files group ----
    // None: the rotating counter and the folder belong to the process (platform/apppath.h), and each
    // dialog's last file name is kept on its window.
};
