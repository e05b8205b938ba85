#pragma once
// The control's built-in pictures: JPEG files compiled into the library
// (the build generates the table from pictures/*.jpg).

#include <cstdint>
#include <span>
#include <string_view>

namespace vorkfprt {

struct VorkPictureData {
  std::string_view name;
  std::span<const std::uint8_t> data;
};

extern const std::span<const VorkPictureData> kVorkPictureData;

}  // namespace vorkfprt
