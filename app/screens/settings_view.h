#pragma once

#include "app/screens/confirm_dialog.h"
#include "app/screens/controller_view.h"
#include "app/services/tts/voice.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QVBoxLayout;

namespace quib {

class ConfirmDialog;
class OrangeButton;
class PermissionsList;
class Settings;
class SwitchRow;

// The settings: a fixed header (Quib, "Ajustes", "Listo") over one scrolling page of sections.
// Every control writes straight through Settings::update or calls a controller operation. The
// view follows the settings' own notifications as well as the controller's, so a control shows
// its new value at once.
class SettingsView : public ControllerView {
    Q_OBJECT

public:
    explicit SettingsView(QuibController& controller, QWidget* parent = nullptr);
    void refresh() override;

    // What the sections are made of, for whoever needs to find them.
    QLineEdit* nameField() const { return _name; }
    SwitchRow* listenRow() const { return listen_; }
    SwitchRow* wanderRow() const { return wander_; }
    SwitchRow* speakRow() const { return speak_; }
    QLabel* idleLabel() const { return idleLabel_; }
    QSlider* idleSlider() const { return idleSlider_; }
    QSlider* rateSlider() const { return rateSlider_; }
    QSlider* pitchSlider() const { return pitchSlider_; }
    QComboBox* voiceBox() const { return voiceBox_; }
    PermissionsList* permissions() const { return permissions_; }
    ConfirmDialog* resetDialog() const { return resetDialog_; }
    const std::vector<Voice>& voices() const { return voices_; }
    QStringList sectionTitles() const;

    // Asks before wiping everything.
    void confirmReset();

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<> loadVoices(QPointer<SettingsView> self, QuibController* controller);
    static QCoro::Task<> tryVoice(QuibController* controller);
    static QCoro::Task<> addFolder(Settings* settings);

    QWidget* buildHeader();
    QWidget* buildPage();
    void write(const std::function<void()>& change);
    void refreshVoices();
    void refreshModel();
    void refreshFolders();
    void refreshConsents();
    void refreshMemory();
    // Replaces the rows of a list section.
    static void clearRows(QLayout* rows);

    QLineEdit* _name = nullptr;
    std::vector<Voice> voices_;
    bool voicesRequested_ = false;

    SwitchRow* listen_ = nullptr;
    SwitchRow* wander_ = nullptr;
    SwitchRow* speak_ = nullptr;
    QLabel* idleLabel_ = nullptr;
    QSlider* idleSlider_ = nullptr;
    QComboBox* voiceBox_ = nullptr;
    std::vector<Voice> voicesShown_;
    QSlider* rateSlider_ = nullptr;
    QSlider* pitchSlider_ = nullptr;
    QLabel* modelLabel_ = nullptr;
    QLayout* modelButtons_ = nullptr;
    std::optional<QString> modelShown_;
    QVBoxLayout* folderRows_ = nullptr;
    std::optional<QStringList> foldersShown_;
    QVBoxLayout* consentRows_ = nullptr;
    std::optional<QMap<QString, QString>> consentsShown_;
    QVBoxLayout* memoryRows_ = nullptr;
    std::optional<QStringList> memoryShown_;
    PermissionsList* permissions_ = nullptr;
    QVBoxLayout* sections_ = nullptr;
    QPointer<ConfirmDialog> resetDialog_;
};

} // namespace quib
