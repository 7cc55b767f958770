/*
 * Shows modal questions and messages and a modeless notice, each of which first looks in a
 * process-wide queue of prepared answers. When the queue holds one, it is used up and recorded
 * with the message's text and caption, and no box appears. Otherwise a QMessageBox is built as
 * plain text, with the line ends reduced to LF. The queue and the record have no lock, so they
 * belong to one thread.
 */
#include "dialogs/MessageBox.h"

#include <QMessageBox>
#include <deque>
#include <optional>

namespace kiboro {

namespace {

struct Seam {
    std::deque<MessageButton> answers;
    std::vector<AnsweredMessage> answered;
};

Seam& TheSeam() {
    static Seam seam;
    return seam;
}

std::optional<MessageButton> TakeAnswer(const QString& text, const QString& caption, bool question) {
    Seam& seam = TheSeam();
    if (seam.answers.empty()) return std::nullopt;
    const MessageButton answer = seam.answers.front();
    seam.answers.pop_front();
    seam.answered.push_back({text, caption, question, answer});
    return answer;
}

// Texts keep the line ends of the platform they were written for; a label wants LF alone.
QString ForDisplay(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    // Must come last: run first, it would turn CR LF into two line feeds, and "a\r\nb" would show
    // an empty line between a and b.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

MessageButton Ask(QWidget* parent, const QString& text, const QString& caption, MessageButton defaultButton) {
    if (const auto answer = TakeAnswer(text, caption, true)) return *answer;
    QMessageBox box(QMessageBox::NoIcon, caption, ForDisplay(text), QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton == MessageButton::No ? QMessageBox::No : QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? MessageButton::Yes : MessageButton::No;
}

void Tell(QWidget* parent, const QString& text, const QString& caption) {
    if (TakeAnswer(text, caption, false)) return;
    QMessageBox box(QMessageBox::NoIcon, caption, ForDisplay(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void Inform(QWidget* parent, const QString& text, const QString& caption) {
    // Inform uses up a queued answer as Tell does, whatever its value.
    if (TakeAnswer(text, caption, false)) return;
    auto* box = new QMessageBox(QMessageBox::NoIcon, caption, ForDisplay(text), QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    // There is no exec to wait for, so the box lives on the heap and frees itself on closing, even
    // with a null parent.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void SetNextAnswer(MessageButton answer) { TheSeam().answers.push_back(answer); }

std::vector<AnsweredMessage> TakeAnsweredMessages() {
    std::vector<AnsweredMessage> answered;
    answered.swap(TheSeam().answered);
    return answered;
}

}  // namespace kiboro
