/*
 * Shows the help text chosen at construction and writes that same text out on Save. SetUp takes
 * the button's label from the same fixed language, so label and help agree even after a switch
 * elsewhere.
 */
#include "windows/about_window_model.h"

#include "base/interface_texts.h"
#include "windows/help_texts.h"
#include "windows/readme_file.h"

namespace brindle::windows {

AboutWindowModel::AboutWindowModel(WindowControls& window, int language, std::string executablePath)
    : window_(window),
      language_(language),
      helpText_(HelpTextForLanguage(language)),
      executablePath_(std::move(executablePath))
{
}

void AboutWindowModel::SetUp()
{
    window_.SetItemText(AboutId::Save, Text(TextsFor(language_), TextId::SaveReadme));
    window_.SetItemText(AboutId::HelpEdit, helpText_);
}

void AboutWindowModel::Ok() { window_.EndModal(Outcome::Ok); }

void AboutWindowModel::Save() { SaveReadme(helpText_, executablePath_); }

}  // namespace brindle::windows
