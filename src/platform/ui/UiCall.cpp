/*
 * Turns designer-written click entries and value notices into method calls by name. RunUiCall and
 * SendUiNotice each settle the receiver and the argument, then hand over to Send, which is the one
 * place that limits calls to the Button kind and logs a refused one.
 */
#include "platform/ui/UiCall.h"

#include <vector>

#include "platform/engine/Log.h"

namespace bl {
namespace {

bool Send(SceneObject& target, const std::string& method, std::span<const Value> args, SceneObject& self,
          std::string_view who) {
  // Starts as Ok so that a send which reaches nothing and reports no refusal is worded as "no such
  // method" in the warning.
  CallResult refusal = CallResult::Ok;
  if (target.SendMethod(method, args, static_cast<MethodKinds>(MethodKind::Button), &refusal) > 0) return true;
  log::Warn("{} on \"{}\": no component of \"{}\" took the interface call \"{}\" ({}).", who, self.path(),
            target.path(), method,
            refusal == CallResult::Ok ? "no such method" : std::string(CallResultName(refusal)));
  return false;
}

}  // namespace

bool RunUiCall(const UiCall& call, SceneObject& self, std::string_view who) {
  if (call.method.empty()) {
    log::Warn("{} on \"{}\" has a click entry without a method name.", who, self.path());
    return false;
  }
  SceneObject* target = call.target.get();
  if (!target && !call.targetPath.empty()) {
    target = self.world().FindAny(call.targetPath);
    if (!target) {
      log::Warn("{} on \"{}\" cannot call \"{}\": there is no object \"{}\".", who, self.path(), call.method,
                call.targetPath);
      return false;
    }
  }
  if (!target) target = &self;
  std::vector<Value> args;
  switch (call.argument) {
    case UiArgument::None: break;
    case UiArgument::Int: args.emplace_back(call.intArgument); break;
    case UiArgument::Float: args.emplace_back(call.floatArgument); break;
    case UiArgument::Text: args.emplace_back(call.textArgument); break;
    // The number comes from data and may match no enumerator; without this case the method would
    // be called with no argument.
    default:
      log::Warn("{} on \"{}\": argument kind {} of \"{}\" is not 0 (none), 1 (int), 2 (float) or 3 (text).", who,
                self.path(), static_cast<int32_t>(call.argument), call.method);
      return false;
  }
  return Send(*target, call.method, args, self, who);
}

bool SendUiNotice(SceneObject& self, const Ref<SceneObject>& target, const std::string& method,
                  std::optional<Value> argument, std::string_view who) {
  if (method.empty()) return false;
  SceneObject* to = target.get();
  std::span<const Value> args;
  // The span only points at the local argument, which lives until Send has returned.
  if (argument) args = std::span<const Value>(&*argument, 1);
  return Send(to ? *to : self, method, args, self, who);
}

}  // namespace bl
