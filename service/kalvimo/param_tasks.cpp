#include "service/kalvimo/param_tasks.h"

namespace kalvimo {

bool ParameterApplies(TParamControl, const TParamState&) noexcept { return false; }
TParamControlSet AppliedParameters(const TParamState&) noexcept { return {}; }
TParamState ParamStateOf(const IParamRegister&) { return {}; }
WideString FormatLeading(int) { return {}; }

void TInfoParametersTask::Operate() {}
void TInfoParametersTask::ShowResult(IKalvimoConsole&) {}
void TInfoParametersTask::Read(IParamRegister&) {}
void TProgParametersQueryTask::Operate() {}
void TProgParametersQueryTask::Read(IParamRegister&) {}
void TProgParametersTask::Operate() {}
void TProgParametersTask::Write(IParamRegister&) {}

}  // namespace kalvimo
