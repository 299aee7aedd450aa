#pragma once
// A library built as libLindqor.so is, whose one factory's form cannot be made: its constructor fails, as a
// form's would that met what it cannot do without. The tests load it in the place of libLindqor.so.
inline constexpr const char* UnmadeFormExport = "CreateFormUnmade";
// What the form's constructor throws.
inline constexpr const char* UnmadeFormReason = "The form found nothing to show.";
