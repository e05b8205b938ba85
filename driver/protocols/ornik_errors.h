#pragma once
// The ORNIK registers' error bytes and the driver result codes they stand
// for, shared by the ORNIK 1.x and 2.x classes. Searched from the first row;
// a byte that has no row becomes -199 (EErrorHard). Six bytes stand for
// driver codes rather than the register's own: 0x18, 0x6B and 0xAD for -17
// (no more report elements: the end of a reading loop), 0x66 for -16, 0x7A
// and 0xA3 for -12.

#include <iterator>
#include <span>

#include "driver/common/driver_errors.h"

namespace quillon {

// clang-format off
inline constexpr DeviceErrorRow kOrnikDeviceErrorMap[] = {
    {0x00, 0}, {0x01, -3833}, {0x08, -3803}, {0x0A, -3804}, {0x0F, -3862}, {0x10, -3863},
    {0x12, -3887}, {0x13, -3905}, {0x14, -3895}, {0x15, -3892}, {0x16, -3893}, {0x18, -17},
    {0x1A, -3894}, {0x1C, -3927}, {0x1E, -3933}, {0x66, -16}, {0x67, -3807}, {0x68, -3873},
    {0x69, -3909}, {0x6B, -17}, {0x6C, -3901}, {0x6D, -3902}, {0x6E, -3904}, {0x6F, -3898},
    {0x70, -3900}, {0x71, -3896}, {0x72, -3897}, {0x73, -3810}, {0x75, -3906}, {0x76, -3926},
    {0x77, -3921}, {0x78, -3920}, {0x7A, -12}, {0x7B, -3813}, {0x7C, -3814}, {0x7D, -3815},
    {0x7E, -3816}, {0x7F, -3817}, {0x80, -3818}, {0x81, -3819}, {0x82, -3864}, {0x84, -3820},
    {0x86, -3835}, {0x87, -3821}, {0x88, -3822}, {0x89, -3865}, {0x8A, -3908}, {0x8C, -3825},
    {0x8D, -3826}, {0x8F, -3828}, {0x91, -3839}, {0x92, -3840}, {0x93, -3841}, {0x94, -3830},
    {0x95, -3831}, {0x96, -3832}, {0x97, -3836}, {0x98, -3800}, {0x9A, -3801}, {0x9B, -3802},
    {0x9C, -3837}, {0x9D, -3842}, {0x9E, -3843}, {0x9F, -3844}, {0xA0, -3845}, {0xA2, -3847},
    {0xA3, -12}, {0xA5, -3850}, {0xA6, -3834}, {0xA7, -3809}, {0xA8, -3851}, {0xA9, -3852},
    {0xAA, -3853}, {0xAB, -3854}, {0xAC, -3855}, {0xAD, -17}, {0xB0, -3866}, {0xB2, -3871},
    {0xB3, -3872}, {0xB4, -3877}, {0xB5, -3878}, {0xB6, -3879}, {0xB7, -3880}, {0xB8, -3881},
    {0xBA, -3907}, {0xBF, -3932}, {0xC8, -3867}, {0xC9, -3868}, {0xD2, -3910}, {0xD3, -3911},
    {0xD4, -3912}, {0xD5, -3913}, {0xD6, -3914}, {0xD7, -3915}, {0xD8, -3916}, {0xD9, -3917},
    {0xDA, -3918}, {0xDB, -3919}, {0xDD, -3928}, {0xDE, -3922}, {0xDF, -3923}, {0xE0, -3924},
    {0xE1, -3925},
};
// clang-format on
static_assert(std::size(kOrnikDeviceErrorMap) == 103);

inline constexpr std::span<const DeviceErrorRow> OrnikDeviceErrorMap() noexcept {
  return kOrnikDeviceErrorMap;
}

}  // namespace quillon
