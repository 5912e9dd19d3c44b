#pragma once

#include <string>
#include <string_view>

#include "model/Version.h"

namespace velloran {

// The about box's fixed texts; the box has no logic beyond closing.
struct AboutBox {
    static constexpr std::string_view Caption = "ﾊﾞｰｼﾞｮﾝ情報";
    static constexpr std::string_view Notice = "© 2026 Velloran の開発者たち";
    static constexpr std::string_view Address = "https://velloran.invalid/";

    // "Velloran v" and the program's version.
    static std::string title() { return "Velloran v" + std::string(ProgramVersion); }
};

}  // namespace velloran
