#pragma once

#include <QDialog>
#include <QPushButton>

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "toolkit/dialog_template.h"
#include "windows/front_end.h"

class QComboBox;
class QLabel;

namespace brindle::toolkit {

// A check box drawn as a push button that the window checks itself: a click reports
// but does not toggle.
class ManualCheckButton : public QPushButton {
    Q_OBJECT

public:
    using QPushButton::QPushButton;

protected:
    void nextCheckState() override {}
};

// A modal window built from a dialog template: fixed size, minimise box, no maximise
// box, controls found by id. Positions scale with the dialog font as on Windows.
class Dialog : public QDialog, public virtual windows::WindowControls {
    Q_OBJECT

public:
    explicit Dialog(const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);

    const DialogTemplate& Template() const { return template_; }
    const DialogUnits& Units() const { return units_; }

    QWidget* Control(int id) const;
    template <typename T>
    T* ControlAs(int id) const
    {
        return qobject_cast<T*>(Control(id));
    }

    // What a window's model asks of it. Texts are Windows-1251 unless they are file names.
    void SetItemText(int id, std::string_view text,
                     windows::TextKind kind = windows::TextKind::Cp1251) override;
    std::string ItemText(int id, windows::TextKind kind = windows::TextKind::Cp1251) const override;
    void SetTitle(std::string_view text,
                  windows::TextKind kind = windows::TextKind::Cp1251) override;
    void ShowMessage(std::string_view textCp1251, windows::MessageIcon icon) override;
    void ShowComposedMessage(const windows::MessageParts& parts,
                             windows::MessageIcon icon) override;
    void EndModal(windows::Outcome outcome) override;
    void BringToForeground() override;
    void SetBusy(bool busy) override;

    // Names the controls for assistive technology in the current language, from the
    // captions the template ties to them; an up-down control takes its field's name.
    // Runs again by itself whenever one of those captions changes.
    void RefreshAccessibleNames();

signals:
    void ButtonClicked(int id);

protected:
    // Puts replacement, a child of this window, in the place of control id: the template's
    // geometry, the control's tab position, focus policy and name. For a window that
    // shows a control of a kind the templates do not have; the old control goes.
    void ReplaceControl(int id, QWidget* replacement);

private:
    void Build();
    QLabel* NamingLabel(const NamePart& part) const;

    const DialogTemplate& template_;
    DialogUnits units_;
    std::map<int, QWidget*> controls_;
    std::set<int> namingCaptions_;  // ids whose caption is part of some control's name
};

// A "sorted" drop-down list inserts each item at its place, letter case ignored.
void AddComboItem(QComboBox* combo, std::string_view text, bool sorted);
// Selects the first item that begins with text (A-Z folded); returns its index or -1.
int SelectComboString(QComboBox* combo, std::string_view text);
// The first item whose whole text equals text (A-Z folded), or -1.
int FindComboStringExact(const QComboBox* combo, std::string_view text);

}  // namespace brindle::toolkit
