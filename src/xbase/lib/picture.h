// The picture engine: TRANSFORM() and the display and editing of GET values.
//
// A picture text is an optional function part ("@" followed by letters, up
// to the first blank) and an optional template:
//   functions  !  upper case            B  numbers left-justified
//              C  " CR" after a positive number   X  " DB" after a negative one
//              (  negative numbers in parentheses Z  blank when zero
//              R  template literals are inserted into the text (not stored)
//              E  British date (dd/mm/yy) and European number (, and .)
//              K  the first key typed clears the input
//              S<n>  the input scrolls within n columns
//   template   9 # digits (and sign), X any character, A letter, N letter or
//              digit, ! any character in upper case, Y Y/N, L T/F (or Y/N),
//              . decimal point, , thousands separator, $ * fill the leading
//              blanks of a number; any other character is a literal.
#pragma once

#include <string>
#include <string_view>

#include "xbase/value.h"

namespace xbase {

struct Sets;

struct PictureFunctions {
  bool upper = false;            // @!
  bool leftJustify = false;      // @B
  bool credit = false;           // @C
  bool debit = false;            // @X
  bool parens = false;           // @(
  bool blankZero = false;        // @Z
  bool insertLiterals = false;   // @R
  bool british = false;          // @E
  bool clearOnFirstKey = false;  // @K
  int scroll = 0;                // @S<n>: 0 when absent
};

class Picture {
 public:
  Picture() = default;
  static Picture parse(std::string_view picture);

  const PictureFunctions& fn() const { return fn_; }
  const std::string& tmpl() const { return tmpl_; }
  bool hasTemplate() const { return !tmpl_.empty(); }

  // The template used for a value: the picture's own, or the default for the
  // value's type (character: one X per character, or ! with @!; number: nines
  // for its width with the point; date: the date format's shape; logical: L).
  std::string templateFor(const Value& v, const Sets& sets) const;

  // Whether a template character takes input for a value of `type`.
  static bool isPlaceholder(char t, Type type);
  // The character that is stored when `typed` is entered at a position whose
  // template character is `t`, or 0 when `typed` is not accepted there.
  // Applies ! and @! (upper case) and the letter/digit classes.
  char accept(char t, char typed, Type type) const;

 private:
  PictureFunctions fn_;
  std::string tmpl_;
};

// TRANSFORM(value, picture): the value formatted for display.
std::string transform(const Value& v, std::string_view picture, const Sets& sets);
std::string transform(const Value& v, const Picture& p, const Sets& sets);

// The edit state of one GET: the text shown while editing and, for each
// position, the template character (0 for a literal the cursor skips).
struct EditMask {
  std::string buffer;  // what the input shows
  std::string mask;    // same length; template character or 0
  Type type = Type::Char;
  int decimalPos = -1;  // position of the point of a numeric template, -1 none
};

// Prepares the edit buffer for a value (a number is shown in its template
// without the @( @C @X @Z decorations; @R literals are inserted).
EditMask beginEdit(const Value& v, const Picture& p, const Sets& sets);
// Reads the edited buffer back into a value of the original's type (a
// number keeps the original's width and decimals; @R literals are taken out
// of a character value; an invalid date gives the empty date).
Value endEdit(const EditMask& m, const Picture& p, const Value& original, const Sets& sets);

}  // namespace xbase
