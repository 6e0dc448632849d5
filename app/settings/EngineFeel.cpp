/*
 * Connects the Engine settings to the console log through an adapter. The first named group
 * installs it and that group's destructor removes it, so the log sees settings only while the
 * group exists.
 */
#include "app/settings/EngineFeel.h"

#include "app/log/LogSettings.h"
#include "properties/PropertyRegistry.h"

CEngineFeel* gEngineFeel = nullptr;

namespace {

// The console log's view of a registered Engine group.
class CEngineLogSettings final : public CLogSettings {
 public:
  // Keeps a reference, not a copy, so a changed setting shows at the next query.
  explicit CEngineLogSettings(const CEngineFeel& feel) : feel_(feel) {}
  bool ShowConsoleAutomatically() const override { return feel_.Show_console_automatically != 0; }
  bool SaveConsoleToFile() const override { return feel_.Save_console_to_file != 0; }
  bool UnsafeButFastConsoleSaving() const override { return feel_.Unsafe_but_fast_console_saving != 0; }
  bool SaveEachConsoleInASeparateFile() const override { return feel_.Save_each_console_in_a_separate_file != 0; }
  bool ShowRedErrorsInAnnoyingMessageBoxes() const override {
    return feel_.Show_red_errors_in_annoying_message_boxes != 0;
  }
  bool BreakOnAssert() const override { return feel_.Break_on_assert != 0; }
  const CEngineFeel& Feel() const { return feel_; }

 private:
  const CEngineFeel& feel_;
};

CEngineLogSettings* gInstalled = nullptr;

}  // namespace

CEngineFeel::CEngineFeel(int32_t scope, const char* name) : CFeel(scope, name) {
  // A group without a name, or one made while an adapter is installed, leaves the log's settings
  // alone.
  if (name && !gInstalled) {
    gInstalled = new CEngineLogSettings(*this);
    SetLogSettings(gInstalled);
  }
}

CEngineFeel::~CEngineFeel() {
  if (gInstalled && &gInstalled->Feel() == this) {
    // The log must lose its pointer before the adapter is deleted, or it would read freed memory.
    SetLogSettings(nullptr);
    delete gInstalled;
    gInstalled = nullptr;
  }
}

CPropertyList* CEngineFeel::GetPropertyList() const { return &GetClassPropertyList(PL_CEngineFeel); }
