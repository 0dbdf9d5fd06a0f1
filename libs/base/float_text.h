// Text forms of floats that files, messages and cache keys depend on. Every form uses the shortest
// decimal digits that read back to the same value (of the float's own width).
#pragma once

#include <string>

namespace base {

// Debug form: "2.0", "0.1", "1e16", "1.5e-5", "NaN", "inf", "-inf". Plain decimal with at least one
// fractional digit for magnitudes in [1e-4, 1e16) and zero, exponent form otherwise.
std::string debug_text(double v);
std::string debug_text(float v);

// Display form: plain decimal, never an exponent, no ".0" for whole numbers ("2", "0.0001", "1e16" as
// "10000000000000000").
std::string display_text(double v);
std::string display_text(float v);

// As the JSON reader's messages quote a float: the display form, with ".0" appended to whole numbers.
std::string display_text_with_point(double v);

// JSON number text of a finite float: "1.0", "0.1", "1e16", "1e-7" (the exponent thresholds differ
// between the two widths). Callers write null for non-finite values.
std::string json_text(double v);
std::string json_text(float v);

void append_json_text(std::string& out, double v);
void append_json_text(std::string& out, float v);

}  // namespace base
