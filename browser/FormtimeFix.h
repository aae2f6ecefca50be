#pragma once
// The rest window: modal over the main window for the rest owed, with no way to close it before the time is
// up (no close button, close requests and Esc ignored). Ten times a second it shows the time rested and
// today's running time and keeps the file told how much rest is still owed, so a rest cut short by the end of
// the program is served at the next start.
#include <QDateTime>
#include <QDialog>

class QLabel;
class QTimer;

class FormtimeFix : public QDialog
{
    Q_OBJECT
public:
    // owed: the seconds of rest to serve from now.
    explicit FormtimeFix(double owed, QWidget *parent = nullptr);

    // One tick of the 100 ms timer: closes the window when the rest is over, else writes the progress and
    // shows it.
    void Timer1_Timer();
    QDateTime restStart() const { return m_restStart; }
    QDateTime restEnd() const { return m_restEnd; }

    QLabel *Label1 = nullptr; // title
    QLabel *Label2 = nullptr; // time rested
    QLabel *Label3 = nullptr; // fixed text
    QLabel *Label4 = nullptr; // today's running time
    QTimer *Timer1 = nullptr;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showProgress(double remaining);

    double m_owed = 0;
    QDateTime m_restStart;
    QDateTime m_restEnd;
    bool m_over = false;
    bool m_wallpaperSet = false;
};
