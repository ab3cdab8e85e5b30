#pragma once

#include "MessageBox.h"

#include <QList>
#include <QStringList>

namespace platform::fake {

// Records every box and answers from a queue, then with the box's default button.
class RecordingMessageBoxes final : public MessageBoxService {
public:
    MsgAnswer show(const MsgBox& box) override
    {
        shown << box;
        return answers.isEmpty() ? defaultAnswer(box) : answers.takeFirst();
    }

    // The texts of the boxes shown, in order.
    QStringList texts() const
    {
        QStringList out;
        for (const MsgBox& b : shown)
            out << b.text;
        return out;
    }

    QList<MsgBox> shown;
    QList<MsgAnswer> answers;
};

} // namespace platform::fake
