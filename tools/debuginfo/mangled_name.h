#pragma once
// Turns a C++ name, as the Itanium demangler prints it ("ns::TFoo::Bar(int, char const*) const"), into
// the mangled form that the exception report decodes ("@ns@TFoo@Bar$qipxc"). Parts that have no
// counterpart there (lambdas, function-local scopes, unusual template arguments) stay readable text
// inside their scope component; an argument list that does not map is left out.
#include <string>

std::string MangleForReport(const std::string& Demangled);
// The Itanium linkage name through the C++ run time's demangler; "" when it is not one.
std::string DemangleItanium(const std::string& LinkageName);
