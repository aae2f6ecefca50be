/*
 * Defines every entry the header declares, with its section, key, kind, file default, programs and
 * range, and clamps values into an entry's range. nearest and nearestWhole are how callers bring a
 * parsed value inside a setting's range; all() gathers the addresses of the entries into one list.
 * The entries are namespace-scope constants, so the pointers all() hands out stay valid for the
 * whole run.
 */
#include "common/SettingKeys.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace settings {
namespace {
constexpr const char *kSystem = "系统设置";
constexpr const char *kRest = "prgControl";
// The int32 bounds as doubles, for nearestWhole's clamp; both are exact in a double, so clamping
// to them loses nothing.
constexpr double kInt32Max = std::numeric_limits<int32_t>::max();
constexpr double kInt32Min = std::numeric_limits<int32_t>::min();
// The font dialog's own largest size.
constexpr Range kFontPoints{1, 512};
} // namespace

double Entry::nearest(double value) const
{
    // No range (lowest not below highest): the value passes through unchanged, NaN included.
    if (!hasRange())
        return value;
    // NaN compares false with everything, so it is sent to lowest explicitly rather than through
    // clamp. With the range {10, 200}: 250 gives 200 and 5 gives 10.
    return std::isnan(value) ? range.lowest : std::clamp(value, range.lowest, range.highest);
}

int32_t Entry::nearestWhole(double value) const
{
    const double n = nearest(value);
    // After nearest the value can still be NaN or far outside int32 when there is no range: NaN
    // becomes 0 and the rest is clamped before the cast, since casting an out-of-range double to
    // int32_t is undefined. With no range, 1e12 gives 2147483647.
    const double v = std::isnan(n) ? 0.0 : std::clamp(n, kInt32Min, kInt32Max);
    // nearbyint rounds in the default mode, half to even: in the range {0, 15}, 7.5 gives 8 and
    // 6.5 gives 6.
    return static_cast<int32_t>(std::nearbyint(v));
}

namespace keys {
// A pane colour a window has not set yet is the system window colour, white.
const Entry mainWindow{kSystem, "", Kind::WindowPlace, "", Manager};
// The last field says which program uses the entry: Manager, Browser or Both, as the Program
// flags.
const Entry libraryBack{kSystem, "书库框背景颜色", Kind::Colour, "16777215", Both};
const Entry treeBack{kSystem, "目录框背景颜色", Kind::Colour, "16777215", Manager};
const Entry fileBack{kSystem, "文件框背景颜色", Kind::Colour, "16777215", Manager};
const Entry searchBack{kSystem, "查找框背景颜色", Kind::Colour, "16777215", Both};
const Entry textBack{kSystem, "文本框背景颜色", Kind::Colour, "16777215", Both};
const Entry pictureBack{kSystem, "图片框背景颜色", Kind::Colour, "0", Manager};
const Entry menuBack{kSystem, "菜单背景颜色", Kind::Colour, "16777088", Both};
const Entry statusBack{kSystem, "状态栏背景颜色", Kind::Colour, "15504317", Both};
const Entry listBack{kSystem, "列表框背景颜色", Kind::Colour, "16777215", Browser};
const Entry bookmarkBack{kSystem, "书签框背景颜色", Kind::Colour, "16777215", Browser};
const Entry fullScreenBack{kSystem, "全屏背景颜色", Kind::Colour, "16777215", Browser};
const Entry pictureBrowserBack{kSystem, "图片浏览背景颜色", Kind::Colour, "0", Browser};
// The thumbnail window's slider; a width outside it reads as the default.
const Entry thumbWidth{kSystem, "缩略图宽度", Kind::Integer, "60", Both, {10, 200}};
const Entry categoryColour{kSystem, "clzlxCOLOR", Kind::Colour, "255", Both};
const Entry itemTypeColour{kSystem, "cllxCOLOR", Kind::Colour, "16711680", Both};
const Entry itemColour{kSystem, "clnrCOLOR", Kind::Colour, "0", Both};
const Entry readColour{kSystem, "readedCOLOR", Kind::Colour, "65280", Both};
// An empty fallback: a missing key reads as an empty text, and the caller decides what that means.
const Entry iconType{kSystem, "currIconType", Kind::Integer, "", Both};
const Entry iconSize{kSystem, "currIconSize", Kind::Integer, "", Both};

const Entry currentLibrary{kSystem, "currDB", Kind::Text, "", Manager};
const Entry identUser{kSystem, "ZELVuser", Kind::Text, "", Manager};
const Entry identPassword{kSystem, "ZELVpassword", Kind::Text, "", Manager};
const Entry libraryPaneWidth{kSystem, "list1Width", Kind::Number, "", Manager};
const Entry filePaneFolder{kSystem, "文件框目录", Kind::Text, "", Manager};

const Entry browserLibrary{kSystem, "myDBName", Kind::Text, "", Browser};
const Entry treeTable{kSystem, "myTabName", Kind::Text, "tree", Browser};
const Entry contentTable{kSystem, "myNRTabName", Kind::Text, "nr", Browser};
const Entry workPath{kSystem, "currWorkPath", Kind::Text, "", Browser};
// The range {0.1, 10} keeps a hand-edited scale from being zero or negative once nearest is
// applied.
const Entry readerScale{kSystem, "ddScale", Kind::Number, "1", Browser, {0.1, 10}};
// The reader's right click steps it round 0..15.
const Entry sleepSeconds{kSystem, "wSleep", Kind::Integer, "6", Browser, {0, 15}};
const Entry explainMode{kSystem, "注解方式", Kind::Integer, "0", Browser};
const Entry explainPath{kSystem, "explainPath", Kind::Text, "", Browser};
const Entry backPicFile{kSystem, "TextWinBackPicFile", Kind::Text, "", Browser};
const Entry backPicStretch{kSystem, "TextWinBackPicStretch", Kind::Bool, "0", Browser};
// Seconds, as the settings dialog takes them; 0 (or less, as typed) is no change.
const Entry backPicShowTime{kSystem, "TextWinBackPicSHowTime", Kind::Integer, "0", Browser, {0, kInt32Max}};
// Pixels; no window sets it, and no screen is wider than the top of the range.
const Entry resizeMinWidth{kSystem, "comResizeMinWidth", Kind::Number, "10", Browser, {1, 16384}};

// A null section makes perLibrary() true, and Settings::sectionOf then puts the entry in the
// section the caller names for the library.
const Entry currentItem{nullptr, "currBookID", Kind::Text, "", Both};
const Entry itemPosition{nullptr, "bookPos", Kind::Integer, "", Both};
const Entry treePaneWidth{nullptr, "tvwDialogWidth", Kind::Integer, "200", Browser};
const Entry libraryWindow{nullptr, "", Kind::WindowPlace, "", Browser};

// Each font carries kFontPoints as its range, which bounds its point size in Settings::font and
// setFont; its empty key makes name() return the section.
const Entry libraryFont{"书库框字体", "", Kind::Font, "", Both, kFontPoints};
const Entry treeFont{"目录框字体", "", Kind::Font, "", Manager, kFontPoints};
const Entry fileFont{"文件框字体", "", Kind::Font, "", Manager, kFontPoints};
const Entry textFont{"文本框字体", "", Kind::Font, "", Both, kFontPoints};
const Entry searchFont{"查找框字体", "", Kind::Font, "", Both, kFontPoints};
const Entry statusFont{"状态栏字体", "", Kind::Font, "", Both, kFontPoints};
const Entry listFont{"列表框字体", "", Kind::Font, "", Browser, kFontPoints};
const Entry fullScreenFont{"全屏字体", "", Kind::Font, "", Browser, kFontPoints};
const Entry bookmarkFont{"书签框字体", "", Kind::Font, "", Browser, kFontPoints};
const Entry readerFont{"全屏文本浏览字体", "", Kind::Font, "", Browser, kFontPoints};
// readerBack and readerText are ordinary keys inside readerFont's section, so that one section
// holds the font's keys and these two colours.
const Entry readerBack{"全屏文本浏览字体", "背景颜色", Kind::Colour, "16777215", Browser};
const Entry readerText{"全屏文本浏览字体", "字符颜色", Kind::Colour, "0", Browser};

const Entry recentLibraries{"历史书库表", "", Kind::List, "", Both};
// recentCount and recentEntry are keys inside the same section that recentLibraries stands for as
// a whole.
const Entry recentCount{"历史书库表", "DBNum", Kind::Integer, "0", Both};
const Entry recentEntry{"历史书库表", "DBFIleName", Kind::Text, "", Both};
const Entry batchFolders{"批量处理文件目录表", "", Kind::List, "", Manager};
const Entry copyLibraries1{"书库对拷书库表1", "", Kind::List, "", Manager};
const Entry copyLibraries2{"书库对拷书库表2", "", Kind::List, "", Manager};

const Entry duplicatesWindow{"重复处理窗口定位", "", Kind::WindowPlace, "", Manager};
const Entry copyWindow{"书库对拷窗口定位", "", Kind::WindowPlace, "", Manager};
const Entry paperWindow{"出卷窗口定位", "", Kind::WindowPlace, "", Browser};
const Entry practiceWindow{"答题窗口定位", "", Kind::WindowPlace, "", Browser};
const Entry thumbsWindow{"缩略图窗口定位", "", Kind::WindowPlace, "", Both};
const Entry libraryListWindow{"书库列表窗口定位", "", Kind::WindowPlace, "", Both};
const Entry pictureWindow{"图片浏览窗口定位", "", Kind::WindowPlace, "", Both};
const Entry noteWindow{"注解窗口定位", "", Kind::WindowPlace, "", Both};

// Seconds, as the settings dialog takes them: a rest of at most a day.
const Entry restLength{kRest, "restTimeLen", Kind::Integer, "", Browser, {1, 86400}};
// Seconds; the settings dialog takes whole minutes from one on.
const Entry segmentLength{kRest, "segTimeLen", Kind::Integer, "", Browser, {60, kInt32Max}};
// The rest-reminder entries have no range, so nearest passes their values through unchanged.
const Entry illegalEnd{kRest, "illegalEndFlag", Kind::Integer, "", Browser};
const Entry restOwed{kRest, "restTimeNead", Kind::Number, "", Browser};
const Entry dayNumber{kRest, "theDay", Kind::Integer, "", Browser};
const Entry dayStart{kRest, "prgStartTime", Kind::Text, "", Browser};
const Entry dayTotal{kRest, "prgTimeLen", Kind::Number, "", Browser};
const Entry segmentStart{kRest, "sprgStartTime", Kind::Text, "", Browser};
const Entry segmentTotal{kRest, "sprgTimeLen", Kind::Number, "", Browser};

const Entry compressTypes{"文件类型压缩指定", "", Kind::List, "", Manager};
} // namespace keys

namespace parts {
// Order matters: Settings::fontKey(i) reads index 0 as the name, 1 the size, 2 to 5 the bold,
// underline, italic and strikethrough flags and 6 the colour, and setFont writes its seven texts
// in this same order.
const char *const fontKeys[7] = {"名称", "大小", "粗体", "下划线", "斜体", "划去", "颜色"};
// The keys of a WindowPlace section, in the order the header lists them.
const char *const placeKeys[5] = {"Maximised", "Left", "Top", "Width", "Height"};
const char *const listCount = "条数";
const char *const listCurrent = "当前";
const char *const listEntry = "条目";
const char *const readerFontKeys[8] = {"name",    "size",   "bold",   "Underline",
                                       "Charset", "Italic", "Weight", "Strikethrough"};
} // namespace parts

const QList<const Entry *> &all()
{
    using namespace keys;
    // A function-local static built on the first call. An entry defined above but not added here
    // is left out of all().
    static const QList<const Entry *> entries = {
        &mainWindow,         &libraryBack,    &treeBack,       &fileBack,       &searchBack,        &textBack,
        &pictureBack,        &menuBack,       &statusBack,     &listBack,       &bookmarkBack,      &fullScreenBack,
        &pictureBrowserBack, &thumbWidth,     &categoryColour, &itemTypeColour, &itemColour,        &readColour,
        &iconType,           &iconSize,       &currentLibrary, &identUser,      &identPassword,     &libraryPaneWidth,
        &filePaneFolder,     &browserLibrary, &treeTable,      &contentTable,   &workPath,          &readerScale,
        &sleepSeconds,       &explainMode,    &explainPath,    &backPicFile,    &backPicStretch,    &backPicShowTime,
        &resizeMinWidth,     &currentItem,    &itemPosition,   &treePaneWidth,  &libraryWindow,     &libraryFont,
        &treeFont,           &fileFont,       &textFont,       &searchFont,     &statusFont,        &listFont,
        &fullScreenFont,     &bookmarkFont,   &readerFont,     &readerBack,     &readerText,        &recentLibraries,
        &recentCount,        &recentEntry,    &batchFolders,   &copyLibraries1, &copyLibraries2,    &duplicatesWindow,
        &copyWindow,         &paperWindow,    &practiceWindow, &thumbsWindow,   &libraryListWindow, &pictureWindow,
        &noteWindow,         &restLength,     &segmentLength,  &illegalEnd,     &restOwed,          &dayNumber,
        &dayStart,           &dayTotal,       &segmentStart,   &segmentTotal,   &compressTypes,
    };
    return entries;
}
} // namespace settings
