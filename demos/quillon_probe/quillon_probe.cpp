// quillon_probe: drives one register through the Quillon driver object in
// this process. Opens the port, then takes the remaining arguments in order:
// NAME=VALUE sets a device property, any other word runs the operation of
// that name (or RunCommand); each prints its result code and text, the
// parameter at fault, and the output properties it changed.
//
//   quillon_probe [--device N] [--protocol 0..3] [--port COMn] [--baud RATE]
//                 [NAME=VALUE | OPERATION]...
//   quillon_probe --list
//
// The register is the current stored logical device (--device N picks
// another), with its computer, port, speed, protocol and access password;
// --protocol, --port and --baud override what it stores. Without stored
// devices: protocol 1 (ORNIK 2.x) on COM1 at 115200 baud in this process.
// --list prints the stored devices, their passwords as "****".

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/common/driver_errors.h"
#include "driver/common/property_bag.h"
#include "driver/common/quillsrv_intf.h"
#include "driver/protocols/internal.h"
#include "driver/protocols/internal_makers.h"
#include "driver/protocols/quillon_logical_devices.h"
#include "driver/remote/local_server.h"
#include "platform/sysutils/scope_guard.h"

namespace {

using namespace quillon;

// Both conversions pass through wide text, since the driver's strings are in the ANSI encoding
// while the command line and the output are UTF-8.
std::string Utf8(const AnsiString& text) { return fiscal::WideToUtf8(fiscal::AnsiToWide(text)); }
AnsiString FromUtf8(std::string_view text) { return fiscal::WideToAnsi(fiscal::Utf8ToWide(text)); }

void Usage() {
  std::fprintf(stderr,
               "usage: quillon_probe [--device N] [--protocol 0..3] [--port COMn] [--baud RATE] "
               "[NAME=VALUE | OPERATION]...\n"
               "       quillon_probe --list\n");
}

// The whole text must be the number: "12" gives 12, while "12x", " 12", "+12", an empty text and a
// value too big for T all give nullopt.
template <class T>
std::optional<T> Number(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The property's declared type, not the look of the text, picks the conversion: "5" becomes a
// double, an integer, a string or a flag. A string is taken as typed, so quote marks in it become
// part of the value.
std::optional<TValue> ParseValue(TValueType type, std::string_view text) {
  switch (type) {
    case TValueType::vtDouble:
      if (auto v = Number<double>(text)) return *v;
      return std::nullopt;
    case TValueType::vtInt:
      if (auto v = Number<std::int32_t>(text)) return *v;
      return std::nullopt;
    case TValueType::vtString:
      return FromUtf8(text);
    case TValueType::vtBool:
    case TValueType::vtWordBool:
      // True is stored as -1, the automation convention for a 16-bit boolean, not 1. A number is
      // kept as given, so "1" stays 1 and is a different value from "true".
      if (text == "true" || text == "True") return MakeValue<TValueType::vtBool>(-1);
      if (text == "false" || text == "False") return MakeValue<TValueType::vtBool>(0);
      if (auto v = Number<std::int16_t>(text)) return MakeValue<TValueType::vtBool>(*v);
      return std::nullopt;
  }
  return std::nullopt;
}

// The cases follow the order of the alternatives in TValue: double, integer, string, flag. If that
// order changes, std::get throws std::bad_variant_access here.
std::string Show(const TValue& value) {
  switch (value.index()) {
    case 0: {
      char buf[64];
      // Without a precision, to_chars writes the shortest text that reads back as the same double.
      // It adds no terminating zero, so the string is built up to r.ptr.
      const auto r = std::to_chars(buf, buf + sizeof buf, std::get<double>(value));
      return std::string(buf, r.ptr);
    }
    case 1:
      return std::to_string(std::get<std::int32_t>(value));
    case 2: {
      std::string quoted(1, '"');
      quoted += Utf8(std::get<AnsiString>(value));
      quoted += '"';
      return quoted;
    }
    default:
      return std::to_string(std::get<WordBool>(value));
  }
}

// Element i holds property i of kDeviceProperties, which lets Report compare two snapshots by
// index and name the differences.
std::vector<TValue> Snapshot(const TInternal& device) {
  std::vector<TValue> values;
  for (std::size_t i = 0; i < kDevicePropertyCount; ++i) values.push_back(device.GetProperty(i));
  return values;
}

// Runs `call` and prints its result as the automation object reports one;
// returns the result code.
std::int32_t Report(const std::string& title, TInternal& device,
                    const std::function<void()>& call) {
  // Taken before the call, because the changes are found only by comparing the values before and
  // after it.
  const auto before = Snapshot(device);
  ErrorResult result;
  try {
    call();
    DescribeError(kResultOk, 0, AnsiString(), result);
  } catch (...) {
    // A failure of any type becomes a result code here, so a failed operation is printed and does
    // not end the program.
    ErrorFromException(std::current_exception(), result);
  }
  std::printf("%s: %d %s", title.c_str(), result.ResultCode,
              Utf8(result.ResultDescription).c_str());
  if (result.BadParam != 0)
    std::printf("; BadParam %d %s", result.BadParam, Utf8(result.BadParamDescription).c_str());
  std::printf("\n");
  const auto after = Snapshot(device);
  // This also runs after a failed call, so values changed before the failure are shown. A property
  // that was just put appears too if its value changed.
  for (std::size_t i = 0; i < kDevicePropertyCount; ++i)
    if (after[i] != before[i])
      std::printf("  %s = %s\n", std::string(kDeviceProperties[i].Name).c_str(),
                  Show(after[i]).c_str());
  return result.ResultCode;
}

// An empty optional means the option was not given; Drive then takes the stored device's value or
// the default. baudIndex is a position in kBaudRateTable, not a rate.
struct Options {
  bool list = false;
  std::optional<std::int32_t> device;  // a stored device's number
  std::optional<std::int32_t> protocol;
  std::optional<std::int32_t> port;
  std::optional<std::int32_t> baudIndex;
  std::vector<std::string> steps;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but comes last matches none of the value branches and ends at
    // the "--" branch, which rejects it.
    const bool hasValue = i + 1 < argc;
    if (arg == "--list") {
      o.list = true;
    } else if (arg == "--device" && hasValue) {
      const auto v = Number<std::int32_t>(argv[++i]);
      if (!v || *v < 1) return std::nullopt;
      o.device = *v;
    } else if (arg == "--protocol" && hasValue) {
      const auto v = Number<std::int32_t>(argv[++i]);
      if (!v || *v < 0 || *v > 3) return std::nullopt;
      o.protocol = *v;
    } else if (arg == "--port" && hasValue) {
      std::string_view text = argv[++i];
      // The prefix is optional and case-sensitive: "COM3" and "3" both give 3, while "com3" fails
      // as a number.
      if (text.rfind("COM", 0) == 0) text.remove_prefix(3);
      const auto v = Number<std::int32_t>(text);
      if (!v || *v < 1 || *v > 32) return std::nullopt;
      o.port = *v;
    } else if (arg == "--baud" && hasValue) {
      const auto v = Number<std::int32_t>(argv[++i]);
      // Testing v in the loop condition keeps *v from being read when the text was not a number.
      for (std::size_t b = 0; v && b < kBaudRateTable.size(); ++b)
        if (kBaudRateTable[b] == *v) o.baudIndex = static_cast<std::int32_t>(b);
      if (!o.baudIndex) return std::nullopt;
    } else if (arg.rfind("--", 0) == 0) {
      return std::nullopt;
    } else {
      o.steps.push_back(arg);
    }
  }
  // --list stands alone: together with a device, an override or a step the command line is
  // refused.
  if (o.list && (o.device || o.protocol || o.port || o.baudIndex || !o.steps.empty()))
    return std::nullopt;
  return o;
}

// One argument: a property put or an operation. False for an argument that
// names neither.
bool RunStep(const std::string& step, TInternal& device) {
  // The first '=' splits the step, so "Name=a=b" puts "a=b" into Name. A step containing '=' is
  // never tried as an operation.
  const auto eq = step.find('=');
  if (eq != std::string::npos) {
    const auto row = FindDeviceProperty(std::string_view(step).substr(0, eq));
    if (!row || kDeviceProperties[*row].Put == TPropertyPut::ppReadOnly) {
      std::fprintf(stderr, "%s: no property that can be set\n", step.c_str());
      return false;
    }
    const auto value =
        ParseValue(kDeviceProperties[*row].Type, std::string_view(step).substr(eq + 1));
    if (!value) {
      std::fprintf(stderr, "%s: not a value of the property's type\n", step.c_str());
      return false;
    }
    // True means the step was understood, not that the device accepted it; a device error is only
    // printed by Report.
    Report(step, device, [&] { device.PutProperty(*row, *value); });
    return true;
  }
  // Handled before the slot look-up, because it calls its own method of the device instead of Run
  // with a slot.
  if (step == "RunCommand") {
    Report(step, device, [&] { device.RunCommand(); });
    return true;
  }
  const auto slot = FindSlot(step);
  if (!slot || SlotInfo(*slot).Kind != TSlotKind::skOperation) {
    std::fprintf(stderr, "%s: no such operation\n", step.c_str());
    return false;
  }
  Report(step, device, [&] { device.Run(*slot); });
  return true;
}

int ListDevices(const TLogicalDevices& devices) {
  if (devices.GetCount() == 0) {
    std::printf("no stored devices\n");
    return 0;
  }
  for (std::int32_t i = 0; i < devices.GetCount(); ++i) {
    const TLogicalDevice& d = *devices.GetItem(i);
    // As an unsigned index, one upper-bound check is enough; an index outside the table prints as
    // -1.
    const std::size_t baud = d.BaudRate();
    std::printf("%c %d \"%s\" computer \"%s\" COM%d %d baud, protocol %d, password ****%s\n",
                i == devices.CurrentIndex() ? '*' : ' ', d.Number(), Utf8(d.Name()).c_str(),
                Utf8(d.MachineName()).c_str(), d.CommN(),
                baud < kBaudRateTable.size() ? kBaudRateTable[baud] : -1, d.Protocol(),
                d.UseAccessPassword() ? "" : " (not used)");
  }
  return 0;
}

// Opens the register and runs the steps; the device list and the driver
// objects it made are freed before the process-wide objects.
int Drive(const Options& o, TProperty& bag, TLocalServer& link) {
  TLogicalDevices devices(&bag);
  try {
    devices.Load();
  } catch (const std::exception&) {
    // No stored devices: the defaults.
  }
  if (o.list) return ListDevices(devices);
  if (o.device) {
    // The number given is matched with the device's own Number(), not its position in the list.
    // Without a match the current device stays as it was, which is why the number is compared
    // again below.
    for (std::int32_t i = 0; i < devices.GetCount(); ++i)
      if (devices.GetItem(i)->Number() == *o.device) devices.SetCurrentIndex(i);
    if (devices.GetCurrent() == nullptr || devices.GetCurrent()->Number() != *o.device) {
      std::fprintf(stderr, "quillon_probe: no stored device %d\n", *o.device);
      return 2;
    }
  }
  TLogicalDevice* stored = devices.GetCurrent();
  const std::int32_t protocol =
      o.protocol.value_or(stored ? stored->Protocol() : kKvProtocolOrnik2);
  const std::int32_t commN = o.port.value_or(stored ? stored->CommN() : 1);
  const std::int32_t baudIndex = o.baudIndex.value_or(stored ? stored->BaudRate() : 18);
  const AnsiString machine = stored ? stored->MachineName() : AnsiString();
  // The override must be applied before ProtocolObject() is called below, so that the object used
  // belongs to the chosen protocol.
  if (stored != nullptr && stored->Protocol() != protocol)
    stored->SetProtocol(static_cast<std::uint8_t>(protocol));
  // Exactly one source supplies the device: the stored device's object, which `own` does not hold,
  // or a new one that `own` keeps until Drive returns.
  const std::unique_ptr<TInternal> own = stored ? nullptr : CreateInternal(protocol, bag);
  TInternal& device = stored ? *stored->ProtocolObject() : *own;

  int status = 0;
  // The port's protocol, speed and number are set before it is connected. Report learns of a
  // failure only through an exception, so CheckError follows each setter.
  const std::int32_t opened = Report("open COM" + std::to_string(commN), device, [&] {
    link.Connect(machine);
    const auto port = link.GetPortConnect();
    port->SetPCProtocol(protocol);
    link.CheckError();
    port->SetPCBaudRate(baudIndex);
    link.CheckError();
    port->SetPCCommNumber(commN);
    link.CheckError();
    port->SetPCConnected(true);
    link.CheckError();
  });
  // A port that did not open leaves status at 1, and the loop below stops before its first step.
  if (opened != kResultOk) status = 1;
  for (const std::string& step : o.steps) {
    if (status != 0) break;
    // Only a step that RunStep could not interpret ends the run, with status 2; after a device
    // error the next step still runs.
    if (!RunStep(step, device)) status = 2;
  }
  // Reached after failed steps as well, so the port is disconnected whenever the link is still up.
  if (link.Connected()) link.GetPortConnect()->SetPCConnected(false);
  return status;
}

int Probe(const Options& o) {
  TProperty& bag = CreateProperty();
  TLocalServer& link = CreateLocalServer();
  // The guard also runs when Drive throws. By then Drive's device list and driver objects are
  // gone, and the shared objects are freed in the reverse order of their creation.
  const fiscal::ScopeGuard freeShared([] {
    FreeLocalServer();
    FreeProperty();
  });
  return Drive(o, bag, link);
}

}  // namespace

// Exit code 2 stands for a bad command line, an unknown device number or a bad step; 1 for a port
// that did not open or an exception that got this far.
int main(int argc, char** argv) {
  const auto options = ParseOptions(argc, argv);
  if (!options) {
    Usage();
    return 2;
  }
  try {
    return Probe(*options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillon_probe: %s\n", e.what());
    return 1;
  }
}
