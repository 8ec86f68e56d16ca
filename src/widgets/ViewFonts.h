#pragma once

#include <QFont>
#include <QList>
#include <QWidget>

#include "platform/Cp1252.h"
#include "settings/OptionsController.h"

namespace marlix {

// The options' font for a panel's views: chat panes take the chat size, the lists and the other
// panes the boxes' size, both the family.
inline void applyViewFonts(const ViewFonts& fonts, const QList<QWidget*>& chatPanes, const QList<QWidget*>& infoBoxes)
{
    const auto change = [](const QList<QWidget*>& views, const auto& adjust) {
        for (QWidget* view : views) {
            QFont font = view->font();
            adjust(font);
            view->setFont(font);
        }
    };
    if (!fonts.family.isEmpty()) {
        const QString family = fromCp1252(fonts.family);
        const auto setFamily = [&family](QFont& font) { font.setFamily(family); };
        change(chatPanes, setFamily);
        change(infoBoxes, setFamily);
    }
    if (fonts.chatSize)
        change(chatPanes, [size = *fonts.chatSize](QFont& font) { font.setPointSize(size); });
    if (fonts.boxSize)
        change(infoBoxes, [size = *fonts.boxSize](QFont& font) { font.setPointSize(size); });
}

} // namespace marlix
