#include "ui/items/CustomItemScriptApi.h"

#include "ui/items/CustomButtonScriptApi.h"
#include "ui/items/CustomCanvasScriptApi.h"
#include "ui/items/CustomDropDownMenuScriptApi.h"
#include "ui/items/CustomEditableVectorBoxScriptApi.h"
#include "ui/items/CustomFaderScriptApi.h"
#include "ui/items/CustomKickButtonScriptApi.h"
#include "ui/items/CustomKnobScriptApi.h"
#include "ui/items/CustomParameterDisplayerScriptApi.h"
#include "ui/items/CustomScrollingContainerScriptApi.h"
#include "ui/items/CustomTabContainerScriptApi.h"
#include "ui/scripted/CustomContainerScriptApi.h"
#include "ui/scripted/CustomMouseObserverScriptApi.h"
#include "ui/scripted/CustomPanelItemScriptApi.h"
#include "ui/scripted/CustomPluginUIScriptApi.h"

namespace Tamber {

bool registerCustomItemScriptClasses(duk_context* ctx)
{
    // The order of the classes is fixed: each class's own registration, in its place.
    bool ok = registerCustomPanelItemScriptMembers(ctx);
    ok = registerPanelScriptClass(ctx) && ok;
    ok = registerKnobScriptClass(ctx) && ok;
    ok = registerButtonScriptClass(ctx) && ok;
    ok = registerKickButtonScriptClass(ctx) && ok;
    ok = registerFaderScriptClass(ctx) && ok;
    ok = registerTextBoxScriptClass(ctx) && ok;
    ok = registerParameterDisplayerScriptClass(ctx) && ok;
    ok = registerDropDownScriptClass(ctx) && ok;
    ok = registerTabbedPanelScriptClass(ctx) && ok;
    ok = registerScrollingPanelScriptClass(ctx) && ok;
    ok = registerMouseObserverScriptClass(ctx) && ok;
    ok = registerCanvasScriptClass(ctx) && ok;
    ok = registerCustomPluginUIScriptClass(ctx) && ok;
    return ok;
}

} // namespace Tamber
