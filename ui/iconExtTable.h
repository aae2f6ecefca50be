#pragma once
// The formats that have an icon group of their own: entry n of the table is icon group 1000 + n.
// Shared by the icon lists and by the tool that draws the icons, so the two can never disagree.
#include <array>

namespace iconExtTable {
inline constexpr std::array<const char *, 116> exts = {
    "7z",    "api",       "avi",  "aw",      "bas", "bat",  "bin",  "bmp", "cat", "cer",  "cfg", "chm",  "cls",
    "crt",   "css",       "ctl",  "cur",     "dat", "db",   "dll",  "dob", "doc", "docx", "dot", "dsr",  "elm",
    "emf",   "exe",       "exe2", "exe3",    "fon", "frm",  "gho",  "gif", "hlp", "hol",  "htm", "html", "ico",
    "inf",   "ini",       "iso",  "jar",     "jcd", "jpg",  "jpg2", "js",  "lex", "lnk",  "log", "lzh",  "m3u",
    "mag",   "mda",       "mdb",  "mde",     "mdt", "mdz",  "mht",  "mml", "mmw", "mp2",  "mp3", "mp4",  "mpg",
    "msi",   "nfo",       "not",  "ocx",     "odc", "otf",  "path", "pcd", "pcx", "pdf",  "pdg", "png",  "pot",
    "pps",   "ppt",       "rar",  "reg",     "rm",  "rmvb", "rnx",  "rtf", "scr", "smi",  "stf", "swf",  "sys",
    "theme", "themepack", "tif",  "torrent", "ttf", "txt",  "umd",  "url", "vbp", "vbz",  "vcf", "wab",  "wav",
    "wiz",   "wm",        "wma",  "wmf",     "wmz", "xcl",  "xla",  "xls", "xml", "xsl",  "xsn", "zip"};
// Icon group of entry n (1-based).
constexpr int groupId(int n)
{
    return 1000 + n;
}
// The sort marks of column headers, after the formats.
inline constexpr int upGroup = 101;
inline constexpr int downGroup = 102;

// File-type classes with an icon group of their own (1201 to 1209, in this order): the icon of a type that
// the desktop's icon theme has no icon for.
enum class FileClass { text = 1, picture, webPage, pdf, office, media, archive, program, other };
inline constexpr std::array<const char *, 9> classNames = {"text",  "picture", "web",     "pdf",  "office",
                                                           "media", "archive", "program", "other"};
constexpr int classGroupId(FileClass c)
{
    return 1200 + static_cast<int>(c);
}
} // namespace iconExtTable
