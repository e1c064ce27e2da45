// The text model of the memo editor: paragraphs (hard lines) word-wrapped
// into display lines at a line width, a cursor, and the editing operations.
//
// Only the paragraph an edit touches is wrapped again, and display-line
// numbers come from a Fenwick tree over the paragraphs' line counts, so a
// key costs the length of one paragraph plus a logarithm of the text, not
// the length of the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

class MemoText {
 public:
  // Soft line breaks (141, 10) from an earlier wrap are taken out; hard
  // line ends are CR LF, LF or a lone CR, and each paragraph keeps its own.
  // A width below 1 is taken as 1.
  MemoText(std::string_view text, int lineWidth);

  int lineWidth() const { return width_; }

  // --- reading ---
  // The text: the original bytes while nothing was changed; otherwise the
  // paragraphs with their line ends (new paragraphs end with CR LF).
  std::string text() const;
  // The same with a soft line break (141, 10) at every wrap point.
  std::string textWithSoftBreaks() const;
  bool modified() const { return modified_; }
  size_t paragraphCount() const { return paras_.size(); }

  int lineCount() const;               // display lines
  std::string_view line(int n) const;  // display line n (0-based), empty past the end

  // The cursor: display line (0-based) and column (0-based) in it.
  int cursorLine() const;
  int cursorCol() const;
  // The cursor as paragraph and byte offset in it.
  int cursorPara() const { return para_; }
  int cursorOffset() const { return off_; }
  // Puts the cursor on a display line and column (clamped).
  void moveTo(int line, int col);

  // --- moving ---
  void left();
  void right();
  void up();
  void down();
  void home();  // start of the display line
  void end();   // end of the display line
  void wordLeft();
  void wordRight();
  void textStart();
  void textEnd();
  void pageUp(int rows);
  void pageDown(int rows);

  // --- editing ---
  // Types one character; overwrite replaces the character under the cursor
  // (it never replaces a line end). Characters below 32 other than tab are refused.
  bool type(char c, bool insert);
  // Enter: insert mode splits the paragraph; overwrite moves to the start of the next line.
  void enter(bool insert);
  void backspace();        // joins with the previous paragraph at its start
  void del();              // joins with the next paragraph at its end
  void deleteLine();       // Ctrl-Y: the display line (a one-line paragraph goes with its line end)
  void deleteWordRight();  // Ctrl-T

 private:
  enum Eol : std::uint8_t { None, CrLf, Lf, Cr };
  struct Para {
    std::string text;
    std::vector<int> starts;  // offsets where display lines begin (starts[0] == 0)
    Eol eol = CrLf;
  };

  void wrap(Para& p) const;
  int breakAfter(const std::string& text, int lineStart) const;
  void rewrap(int para, int at, int delta, int ins);  // after an edit of one paragraph
  void rebuildTree();                                 // after paragraphs were added or removed
  void treeAdd(int para, int delta);
  int treePrefix(int para) const;          // display lines before paragraph `para`
  int treeFind(int line, int& sub) const;  // paragraph holding a display line
  int subLineOf(const Para& p, int off) const;
  void setCursorByCol(int para, int sub, int col);
  void appendEol(std::string& out, size_t para) const;
  void changed() {
    modified_ = true;
    goal_ = -1;
  }

  std::string original_;
  int width_;
  std::vector<Para> paras_;
  std::vector<int> tree_;  // Fenwick tree, 1-based, of line counts
  int para_ = 0, off_ = 0;
  int goal_ = -1;  // column kept over Up/Down
  bool modified_ = false;
};

}  // namespace xbase
