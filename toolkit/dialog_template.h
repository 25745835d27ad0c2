#pragma once

#include "windows/dialog_template.h"

// The templates are the windows' own data; the toolkit builds its dialogs from them.
namespace brindle::toolkit {
using windows::ControlKind;
using windows::ControlName;
using windows::ControlTemplate;
using windows::DialogTemplate;
using windows::DialogUnits;
using windows::kNoId;
using windows::NamePart;
namespace Style = windows::Style;
namespace DialogStyle = windows::DialogStyle;
}  // namespace brindle::toolkit

namespace brindle::res {
using windows::Template;
}  // namespace brindle::res
