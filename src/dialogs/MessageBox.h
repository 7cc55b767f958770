#pragma once
// The one way GUI code shows a message or asks a question. Tests answer in advance through
// SetNextAnswer, so no box ever blocks them.

#include <QString>
#include <vector>

class QWidget;

namespace kiboro {

enum class MessageButton { Ok, Yes, No };

// A modal question with the buttons Yes and No, owned by parent; defaultButton is the one Enter
// presses. Esc and the close box answer No. CR LF, LF CR and a lone CR in text each end a line.
MessageButton Ask(QWidget* parent, const QString& text, const QString& caption,
                  MessageButton defaultButton = MessageButton::Yes);

// A modal message with one OK button, owned by parent.
void Tell(QWidget* parent, const QString& text, const QString& caption);

// The same message without a modal loop: it shows and returns at once, and closes by itself once
// answered. For what arrives while an order may run, whose own loop a modal box would hold up.
void Inform(QWidget* parent, const QString& text, const QString& caption);

// Test hook: each answer queued here is taken, in order, by the next Ask or Tell, which then shows
// nothing. Without a queued answer the box is shown.
void SetNextAnswer(MessageButton answer);

struct AnsweredMessage {
    QString text;  // as the caller gave it
    QString caption;
    bool question;  // Ask rather than Tell
    MessageButton answer;
};

// The messages answered from the queue since the last call, oldest first; the record is emptied.
std::vector<AnsweredMessage> TakeAnsweredMessages();

}  // namespace kiboro
