#pragma once

// The notes window "Photo / Movie Notes - MS Word Format": the complete notes of one cell of the
// album page, with their formatting, in a read-only box filling a window of 70 % of the screen.
// FormMode names the cell when the window loads; the notes are taken from that cell's notes box
// (its "Tag") at the window's first resize.

#include <QDialog>

class QTextEdit;

class frmRTF : public QDialog
{
    Q_OBJECT

public:
    // The constructor is the form's Load.
    explicit frmRTF(QWidget *parent = nullptr);
    ~frmRTF() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitText();

    QTextEdit *m_rtfText = nullptr;
    bool FirstResize = true;
};

// A double-click on cell `index`'s notes box: FormMode takes the index, and the notes window is
// shown modal over owner when the box shows any text.
void NotesBoxDoubleClick(int index, QTextEdit *notesBox, QWidget *owner);
