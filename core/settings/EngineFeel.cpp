#include "core/settings/EngineFeel.h"

#include "core/log/LogSettings.h"
#include "math/MathHooks.h"
#include "properties/PropertyRegistry.h"

CEngineFeel* gEngineFeel = nullptr;

namespace {

// The console log's view of the registered Engine group.
class CEngineLogSettings final : public CLogSettings {
 public:
  explicit CEngineLogSettings(const CEngineFeel& feel) : feel_(feel) {}
  CLogOptions GetOptions() const override {
    CLogOptions o;
    o.showConsoleAutomatically = feel_.Show_console_automatically != 0;
    o.saveConsoleToFile = feel_.Save_console_to_file != 0;
    o.unsafeButFastConsoleSaving = feel_.Unsafe_but_fast_console_saving != 0;
    o.saveEachConsoleInASeparateFile = feel_.Save_each_console_in_a_separate_file != 0;
    o.showRedErrorsInAnnoyingMessageBoxes = feel_.Show_red_errors_in_annoying_message_boxes != 0;
    o.breakOnAssert = feel_.Break_on_assert != 0;
    return o;
  }
  const CEngineFeel& Feel() const { return feel_; }

 private:
  const CEngineFeel& feel_;
};

// The registered Engine group: the first named one, until it is deleted.
CEngineLogSettings* gInstalled = nullptr;

// The bounding box's SSE switch: the registered group's Use_SSE_extension (on without a group).
bool UseSSEExtension() {
  return !gInstalled || gInstalled->Feel().Use_SSE_extension != 0;
}

}  // namespace

CEngineFeel::CEngineFeel(int32_t scope, const char* name) : CFeel(scope, name) {
  if (name && !gInstalled) {
    gInstalled = new CEngineLogSettings(*this);
    SetLogSettings(gInstalled);
    SetUseSSEExtensionQuery(UseSSEExtension);
  }
}

CEngineFeel::~CEngineFeel() {
  if (gInstalled && &gInstalled->Feel() == this) {
    SetUseSSEExtensionQuery(nullptr);
    SetLogSettings(nullptr);
    delete gInstalled;
    gInstalled = nullptr;
  }
}

CPropertyList* CEngineFeel::GetPropertyList() const {
  return &GetClassPropertyList(PL_CEngineFeel);
}
