#pragma once
// The manager's settings dialog "设置参数": the extension lists of the file-type classes, the compression
// flags, the fonts and background colours of the main window's panes, and the wallpaper of each display area,
// in four tabs. It edits the program-wide tables in memory; the main window writes them to its settings file
// when it closes.
//
// Extension lists, fonts and wallpaper choices change the tables as they are edited, so that what the user
// sees is what is set; 确定 keeps them, while 取消 or the close box puts back what the tables held when the
// dialog opened. Colours and compression flags are taken only on 确定, which also applies the fonts and
// colours to the main window. Enter and Esc do nothing here.
#include "ui/ModPublicInit.h"
#include "ui/ModPublicLists.h"
#include "ui/SettingsSnapshot.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QWidget;

// No Q_OBJECT: the meta-object compiler takes only ASCII class names, and the dialog declares no signals.
class Form参数 : public QDialog
{
public:
    explicit Form参数(QWidget *parent = nullptr);

    // Controls, named as the dialog names them; control arrays are lists indexed as the arrays are.
    QTabWidget *SSTab1 = nullptr;
    QPushButton *Command1 = nullptr; // 确定
    QPushButton *Command2 = nullptr; // 取消
    QStatusBar *StatusBar1 = nullptr;
    QList<QWidget *> Picture1; // the pages of the first three tabs
    QComboBox *Combo1 = nullptr;
    QLineEdit *Text11 = nullptr;
    QList<QCheckBox *> Check1;
    QComboBox *Combo2 = nullptr;
    QWidget *Pict3 = nullptr; // element 3 of Pict: the page of the wallpaper tab below Combo2
    QCheckBox *CheckBackPic = nullptr;
    QLineEdit *TextBackPic = nullptr;
    QList<QLabel *> Pics; // the thumbnails of pictures 301 .. 368, created as the grid needs them
    QFrame *Shape1 = nullptr;

    // The sample label of a font setting and of a colour setting (by settings key).
    QLabel *fontSample(const QString &setting) const;
    QLabel *colourSample(const QString &setting) const;
    // The colour a colour sample shows (a COLORREF).
    static uint32_t sampleColour(const QLabel *label);

    // Rebuilds the thumbnail grid in Pict3 below CheckBackPic, with the marker on currentId.
    void setwallpaper(int32_t currentId);

    // 取消 and the close box: the tables as they were when the dialog opened.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildFormatsPage();
    QWidget *buildFontsPage();
    QWidget *buildColoursPage();
    QWidget *buildWallpaperPage();
    void formLoad();
    void classChosen(int index);
    void extensionsEdited(const QString &text);
    void showFontSample(QLabel *label, const ModPublic::FontRecord &record);
    void fontButton(const settings::Entry &setting);
    void colourButton(const QString &setting);
    void slotChosen(int index);
    void thumbnailClicked(int index);
    void confirm();

    SettingsSnapshot m_snapshot;
    bool m_loaded = false;
};
