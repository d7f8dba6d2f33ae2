#pragma once
// The key-placement guide: where to put the three emulator keys, with the
// picture when there is one.

#include <filesystem>
#include <optional>
#include <string>

#include <QImage>
#include <QSize>

class QDialog;
class QWidget;

namespace frontdesk::look {

inline constexpr const char* QUICK_CONFIG_GUIDE_TEXT =
    "请自行在模拟器添加三个模拟按键，拖动到英雄界面的出征按钮、加速界面按钮、二阶加速按钮（和英雄出征按钮相同）上。";

// The picture's size inside 520 x 620, aspect kept, never enlarged.
QSize fit_guide_picture(QSize picture);
// `image` at `size`, resampled with the Lanczos filter (unchanged at its own size).
QImage lanczos_resized(const QImage& image, QSize size);

// Builds and shows the dialog; returns it at once. `image_path` none: the
// default picture; empty: no picture.
QDialog* show_key_guide(QWidget* parent, const std::filesystem::path& default_image,
                        const std::optional<std::filesystem::path>& image_path = std::nullopt,
                        const std::optional<std::string>& text = std::nullopt,
                        const std::string& title = "按键摆放示意图");

}  // namespace frontdesk::look
