#pragma once

// A control's colours as the forms set them: the system's BGR numbers, turned into the
// widget's palette here and nowhere else. BackColor fills the control (window and input
// background alike), ForeColor is its text, BorderColor the line of a frame shape.

#include <QtGlobal>

class QWidget;

void SetBackColor(QWidget *control, qint32 bgr);
qint32 BackColor(const QWidget *control);
void SetForeColor(QWidget *control, qint32 bgr);
qint32 ForeColor(const QWidget *control);
void SetBorderColor(QWidget *frame, qint32 bgr);
qint32 BorderColor(const QWidget *frame);
