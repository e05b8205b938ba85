// vorkel_probe: opens the register on a COM port, prints what it identified
// and its decoded status, and closes.
//
//   vorkel_probe [COM number]

#include <cstdio>
#include <cstdlib>
#include <string>

#include "component/vorkfprtvcl/vorkel_fprt.h"

namespace {

using vorkfprt::TVorkelFPrt;

// Pairs a status bit with its caption. The tables below are plain arrays of it, so a caption can
// be added without touching the printing code.
struct BitName {
  // Zero-based bit position, not a mask. PrintBits shifts 1 by it, so it has to stay below 31 to
  // fit a positive int.
  int bit;
  const char* name;
};

// clang-format off
constexpr BitName kEcrBits[] = {
    {0, "shift open"},          {1, "copy buffer nearly full"},
    {2, "fiscalised"},          {3, "fiscal memory nearly full"},
    {4, "fiscal memory full"},  {5, "copy of the last document available"},
    {6, "57 mm paper"},         {7, "graphic header enabled"},
};
// clang-format on

// clang-format off
constexpr BitName kDevBits[] = {
    {0, "drawer closed"},        {1, "offline"},
    {2, "cover open"},           {3, "paper feed in progress"},
    {5, "printer error"},        {6, "mechanical error"},
    {7, "cutter error"},         {8, "critical error"},
    {9, "print head overheated"}, {10, "receipt tape nearly used up"},
    {11, "journal tape nearly used up"}, {12, "receipt tape used up"},
    {13, "journal tape used up"}, {15, "waiting for a slip document"},
    {18, "customer display ready"}, {19, "technological mode"},
    {20, "printer ready"},       {21, "cutter disabled"},
    {22, "paper end"},           {23, "printer ready"},
    {24, "printer offline"},     {25, "restoring factory settings"},
    {26, "technological reset"}, {27, "print head raised"},
    {28, "print head raised"},   {30, "extended status valid"},
};
// clang-format on

template <std::size_t N>
void PrintBits(const char* title, int value, int mask, const BitName (&names)[N]) {
  // The raw value and mask come first, so bits that have no caption in the table can still be read
  // from the hex digits.
  std::printf("%-16s 0x%08X (mask 0x%08X)\n", title, static_cast<unsigned>(value),
              static_cast<unsigned>(mask));
  for (const auto& b : names) {
    // A bit outside the mask is left out rather than shown as clear. With value 0x5 and mask 0x7,
    // bits 0 and 2 print [x], bit 1 prints [ ], and bit 3 onwards print nothing.
    if (!(mask & (1 << b.bit))) continue;
    std::printf("  [%c] %2d %s\n", (value & (1 << b.bit)) ? 'x' : ' ', b.bit, b.name);
  }
}

std::string Utf8(const fiscal::WideString& s) { return fiscal::WideToUtf8(s); }

}  // namespace

int main(int argc, char** argv) {
  // With no argument the probe uses COM1.
  const int port = argc > 1 ? std::atoi(argv[1]) : 1;
  TVorkelFPrt fprt;
  try {
    fprt.SetPortNum(port);
    fprt.Open();
  } catch (const vorkfprt::EVorkError& e) {
    // Handlers are tried in order, so the specific error type stands before std::exception; it
    // adds two numeric codes to the text.
    std::fprintf(stderr, "open COM%d: %s (%d/%d)\n", port, e.what(), e.Code(), e.CodeEx());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "open COM%d: %s\n", port, e.what());
    return 1;
  }
  // The temporary strings behind c_str() live until the whole printf call ends, so the pointers
  // stay valid while it prints.
  std::printf("model            %s (%s)\n", Utf8(fprt.ModelName()).c_str(),
              Utf8(fprt.Manufacturer()).c_str());
  std::printf("serial number    %s\n", Utf8(fprt.SerialNumber()).c_str());
  std::printf("firmware         %s\n", Utf8(fprt.FirmwareVersion()).c_str());
  std::printf("generation       %d, protocol version 0x%X, build 0x%X\n", fprt.Generation(),
              static_cast<unsigned>(fprt.EcrVersion()),
              static_cast<unsigned>(fprt.EcrSubVersion()));
  std::printf("EKLZ             %s\n", fprt.EKLZSupported() ? "yes" : "no");
  PrintBits("register status", fprt.EcrStatus(), fprt.EcrStatusMask(), kEcrBits);
  PrintBits("device status", fprt.DevStatus(), fprt.DevStatusMask(), kDevBits);
  fprt.Close();
  std::printf("closed\n");
  return 0;
}
