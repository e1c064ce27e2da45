// Lexer and recursive-descent parser of expression texts.
//
// Precedence, lowest first:  :=   .OR.   .AND.   .NOT. !   comparisons
// (= == != <> # < > <= >= $)   + -   * / %   ** ^   unary + -   postfix
// (subscripts, ->), primaries.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "xbase/error.h"
#include "xbase/expr/ast.h"
#include "xbase/strings.h"

namespace xbase {
namespace {

enum class Tok {
  End,
  Number,
  String,
  Ident,
  True,
  False,
  And,
  Or,
  Not,
  LParen,
  RParen,
  LBracket,
  RBracket,
  LBrace,
  RBrace,
  Comma,
  Plus,
  Minus,
  Star,
  Slash,
  Percent,
  Pow,
  Eq,
  ExactEq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  Dollar,
  Bang,
  Assign,
  Arrow,
  Amp,
  At,
};

// One token with its value. The kind decides which fields count: text for identifiers and strings,
// num and decimals for numbers.
struct Token {
  Tok kind = Tok::End;
  int pos = 0;
  std::string text;  // identifier (upper case), string contents
  double num = 0;
  // Digits written after the point, so 1.50 keeps 2 although its value is 1.5.
  int decimals = 0;
};

// The cast is needed because isalpha is undefined for negative values, which a plain char above
// 127 can be.
bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }


[[noreturn]] void syntaxError(std::string_view text, int pos) {
  (void)pos;
  // The error carries the whole text as its operand, and the position is not passed on.
  throw Error(ErrorClass::Expr, "expression error", "EXPRESSION", {Value::chr(std::string(text))});
}

// Cuts the text into tokens on request. It cannot tokenize ahead by itself, because "[" means a
// string or a subscript depending on what the parser expects next.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  // `operand`: an operand is expected here, so "[" opens a string and "."
  // before a digit starts a number.
  Token next(bool operand) {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
      ++i_;
    Token t;
    t.pos = static_cast<int>(i_);
    // At the end of the text the default kind, End, is returned, and again on further calls.
    if (i_ >= s_.size()) return t;
    char c = s_[i_];
    auto two = [&](char a, char b) { return c == a && i_ + 1 < s_.size() && s_[i_ + 1] == b; };
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && i_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_ + 1])))) {
      size_t st = i_;
      while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
      int dec = 0;
      // The point is taken only when a digit follows it. In "1.AND.X" the number ends at 1 and the
      // point is left to begin .AND.; ".5" takes no digit in the loop above and enters here.
      if (i_ + 1 < s_.size() + 1 && i_ < s_.size() && s_[i_] == '.' && i_ + 1 < s_.size() &&
          std::isdigit(static_cast<unsigned char>(s_[i_ + 1]))) {
        ++i_;
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) {
          ++i_;
          ++dec;
        }
      }
      t.kind = Tok::Number;
      // strtod needs a terminated text, which a piece of a string_view is not, hence the copy.
      t.num = std::strtod(std::string(s_.substr(st, i_ - st)).c_str(), nullptr);
      t.decimals = std::min(dec, 15);
      return t;
    }
    if (c == '"' || c == '\'' || (c == '[' && operand)) {
      char close = c == '[' ? ']' : c;
      // There is no escape: the string ends at the first closing character, so a text holding one
      // kind of quote has to be written with another delimiter.
      size_t e = s_.find(close, i_ + 1);
      if (e == std::string_view::npos) syntaxError(s_, t.pos);
      t.kind = Tok::String;
      t.text = std::string(s_.substr(i_ + 1, e - i_ - 1));
      i_ = e + 1;
      return t;
    }
    if (identStart(c)) {
      size_t st = i_;
      while (i_ < s_.size() && identChar(s_[i_])) ++i_;
      t.kind = Tok::Ident;
      // Names are folded to upper case here, so the parser can compare them with plain literals
      // such as "FIELD".
      t.text = upper(s_.substr(st, i_ - st));
      return t;
    }
    if (c == '.') {
      // .T. .F. .Y. .N. .AND. .OR. .NOT.
      size_t e = s_.find('.', i_ + 1);
      // The longest words have three letters, which puts the second point at most 4 places on:
      // .AND. gives 4, .T. gives 2. The limit keeps a distant point from being taken as the end of
      // a word.
      if (e != std::string_view::npos && e - i_ <= 4) {
        std::string w = upper(s_.substr(i_ + 1, e - i_ - 1));
        Tok k = Tok::End;
        if (w == "T" || w == "Y") k = Tok::True;
        else if (w == "F" || w == "N") k = Tok::False;
        else if (w == "AND") k = Tok::And;
        else if (w == "OR") k = Tok::Or;
        else if (w == "NOT") k = Tok::Not;
        if (k != Tok::End) {
          t.kind = k;
          i_ = e + 1;
          return t;
        }
      }
      syntaxError(s_, t.pos);
    }
    auto one = [&](Tok k, size_t n = 1) {
      t.kind = k;
      i_ += n;
      return t;
    };
    // The two-character operators are tried before the single ones, or "**" would become two Star
    // tokens and "->" a Minus and a Gt.
    if (two('*', '*')) return one(Tok::Pow, 2);
    if (two('=', '=')) return one(Tok::ExactEq, 2);
    if (two('!', '=')) return one(Tok::Ne, 2);
    if (two('<', '>')) return one(Tok::Ne, 2);
    if (two('<', '=')) return one(Tok::Le, 2);
    if (two('>', '=')) return one(Tok::Ge, 2);
    if (two(':', '=')) return one(Tok::Assign, 2);
    if (two('-', '>')) return one(Tok::Arrow, 2);
    switch (c) {
      case '(': return one(Tok::LParen);
      case ')': return one(Tok::RParen);
      case '[': return one(Tok::LBracket);
      case ']': return one(Tok::RBracket);
      case '{': return one(Tok::LBrace);
      case '}': return one(Tok::RBrace);
      case ',': return one(Tok::Comma);
      case '+': return one(Tok::Plus);
      case '-': return one(Tok::Minus);
      case '*': return one(Tok::Star);
      case '/': return one(Tok::Slash);
      case '%': return one(Tok::Percent);
      case '^': return one(Tok::Pow);
      case '=': return one(Tok::Eq);
      case '#': return one(Tok::Ne);
      case '<': return one(Tok::Lt);
      case '>': return one(Tok::Gt);
      case '$': return one(Tok::Dollar);
      case '!': return one(Tok::Bang);
      case '&': return one(Tok::Amp);
      case '@': return one(Tok::At);
      default: break;
    }
    syntaxError(s_, t.pos);
  }

  // Raw access for macro names: "&name." and the text glued to it.
  size_t offset() const { return i_; }
  // Moves the reading point but leaves the parser's current token as it was, so the caller has to
  // advance afterwards.
  void seek(size_t i) { i_ = i; }
  std::string_view src() const { return s_; }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

// Recursive descent with one token of lookahead. A parsing method starts with tok_ on its first
// token and leaves it on the first token it did not use; the methods from assignment() to
// primary() call one another from the loosest binding to the tightest. Nodes come from out_, and
// the parser frees none of them.
class Parser {
 public:
  Parser(std::string_view text, const Registry* reg, int maxNesting, CompiledExpr& out)
      : lex_(text), text_(text), reg_(reg), maxNesting_(maxNesting), out_(out) {}

  Node* parseAll() {
    advance(true);
    Node* n = assignment();
    // Whatever is left after a complete expression is an error, as in "A B". A blank text fails
    // earlier, when primary() meets End.
    if (tok_.kind != Tok::End) fail();
    return n;
  }

 private:
  [[noreturn]] void fail() { syntaxError(text_, tok_.pos); }

  // Reads the next token; `operand` tells the lexer what may come.
  void advance(bool operand) { tok_ = lex_.next(operand); }
  void expect(Tok k, bool operandNext) {
    // The flag describes the token after the expected one: false after a closing bracket, so that
    // a "[" there is a subscript and not a string.
    if (tok_.kind != k) fail();
    advance(operandNext);
  }

  // Bounds the recursion for as long as it is in scope. assignment(), notExpr(), unary() and
  // primary() each hold one, so a level of parentheses costs four counts: "1" needs 4 and "(1)"
  // needs 8.
  struct Depth {
    Depth(Parser& p) : p_(p) {
      if (++p_.depth_ > p_.maxNesting_) p_.fail();
    }
    ~Depth() { --p_.depth_; }
    Parser& p_;
  };

  Node* make(Op op, int pos) { return out_.make(op, pos); }
  Node* binary(Op op, Node* l, Node* r, int pos) {
    Node* n = make(op, pos);
    n->kids = {l, r};
    return n;
  }

  // What may stand left of ":=". Parentheses leave no node behind, so "(X) := 1" is accepted like
  // "X := 1".
  static bool assignable(const Node* n) {
    return n->op == Op::Name || n->op == Op::Memvar || n->op == Op::Field ||
           n->op == Op::AliasField || n->op == Op::Index;
  }

  Node* assignment() {
    Depth d(*this);
    Node* l = orExpr();
    if (tok_.kind == Tok::Assign) {
      int pos = tok_.pos;
      if (!assignable(l)) fail();
      advance(true);
      // Recursing instead of looping makes assignment group to the right: A := B := 1 assigns to B
      // first and its result to A.
      Node* r = assignment();
      return binary(Op::Assign, l, r, pos);
    }
    return l;
  }

  Node* orExpr() {
    Node* l = andExpr();
    // The loop groups to the left and adds no recursion for a long chain; the depth of the
    // resulting tree is checked later by assignSlots.
    while (tok_.kind == Tok::Or) {
      int pos = tok_.pos;
      advance(true);
      l = binary(Op::Or, l, andExpr(), pos);
    }
    return l;
  }

  Node* andExpr() {
    Node* l = notExpr();
    while (tok_.kind == Tok::And) {
      int pos = tok_.pos;
      advance(true);
      l = binary(Op::And, l, notExpr(), pos);
    }
    return l;
  }

  Node* notExpr() {
    Depth d(*this);
    if (tok_.kind == Tok::Not || tok_.kind == Tok::Bang) {
      int pos = tok_.pos;
      advance(true);
      Node* n = make(Op::Not, pos);
      // The operand is a whole comparison, so .NOT. A = B becomes .NOT. (A = B), and repeated
      // .NOT. nests through this call.
      n->kids = {notExpr()};
      return n;
    }
    return comparison();
  }

  Node* comparison() {
    Node* l = additive();
    for (;;) {
      Op op;
      switch (tok_.kind) {
        case Tok::Eq: op = Op::Eq; break;
        case Tok::ExactEq: op = Op::ExactEq; break;
        case Tok::Ne: op = Op::Ne; break;
        case Tok::Lt: op = Op::Lt; break;
        case Tok::Le: op = Op::Le; break;
        case Tok::Gt: op = Op::Gt; break;
        case Tok::Ge: op = Op::Ge; break;
        case Tok::Dollar: op = Op::Contains; break;
        default: return l;
      }
      int pos = tok_.pos;
      advance(true);
      // Comparisons chain to the left as well: A = B = C compares the result of A = B with C.
      l = binary(op, l, additive(), pos);
    }
  }

  Node* additive() {
    Node* l = multiplicative();
    while (tok_.kind == Tok::Plus || tok_.kind == Tok::Minus) {
      Op op = tok_.kind == Tok::Plus ? Op::Add : Op::Sub;
      int pos = tok_.pos;
      advance(true);
      // Grouping to the left matters for minus: 10 - 4 - 3 is (10 - 4) - 3 = 3, not 9.
      l = binary(op, l, multiplicative(), pos);
    }
    return l;
  }

  Node* multiplicative() {
    Node* l = power();
    while (tok_.kind == Tok::Star || tok_.kind == Tok::Slash || tok_.kind == Tok::Percent) {
      Op op = tok_.kind == Tok::Star ? Op::Mul : tok_.kind == Tok::Slash ? Op::Div : Op::Mod;
      int pos = tok_.pos;
      advance(true);
      l = binary(op, l, power(), pos);
    }
    return l;
  }

  Node* power() {
    Node* l = unary();
    while (tok_.kind == Tok::Pow) {
      int pos = tok_.pos;
      advance(true);
      // Powers group to the left and a sign binds tighter: 2 ^ 3 ^ 2 is 8 ^ 2 = 64, and -2 ^ 2 is
      // (-2) ^ 2 = 4. Taking unary() on the right is what allows 2 ^ -1.
      l = binary(Op::Pow, l, unary(), pos);
    }
    return l;
  }

  Node* unary() {
    Depth d(*this);
    if (tok_.kind == Tok::Minus || tok_.kind == Tok::Plus) {
      bool neg = tok_.kind == Tok::Minus;
      int pos = tok_.pos;
      advance(true);
      Node* k = unary();
      // A signed number is folded into its constant, keeping width and decimals, so -5 is one
      // Const node. Other operands, text constants included, get a Neg or Pos node.
      if (k->op == Op::Const && k->constant.isNum()) {
        if (neg)
          k->constant.setNum(-k->constant.num(), k->constant.width(), k->constant.decimals());
        return k;
      }
      Node* n = make(neg ? Op::Neg : Op::Pos, pos);
      n->kids = {k};
      return n;
    }
    // Allows .NOT. after a tighter operator, as in A = .NOT. B. It then takes the whole comparison
    // that follows as its operand.
    if (tok_.kind == Tok::Not || tok_.kind == Tok::Bang) return notExpr();
    return postfix(primary());
  }

  Node* postfix(Node* n) {
    for (;;) {
      if (tok_.kind == Tok::LBracket) {
        int pos = tok_.pos;
        advance(true);
        Node* ix = make(Op::Index, pos);
        // The first kid is the thing indexed and the rest are its subscripts. A[1,2][3] becomes an
        // Index with subscript 3 over an Index with subscripts 1 and 2.
        ix->kids.push_back(n);
        ix->kids.push_back(assignment());
        while (tok_.kind == Tok::Comma) {
          advance(true);
          ix->kids.push_back(assignment());
        }
        expect(Tok::RBracket, false);
        n = ix;
        continue;
      }
      return n;
    }
  }

  Node* primary() {
    Depth d(*this);
    // A copy, because advance() overwrites tok_ while the node still needs the old token's value
    // and position.
    Token t = tok_;
    switch (t.kind) {
      case Tok::Number: {
        advance(false);
        // A work-area number as the alias: 1->FNAME.
        if (tok_.kind == Tok::Arrow && t.decimals == 0 && t.num >= 1 && t.num <= 255 &&
            t.num == static_cast<int>(t.num)) {
          advance(true);
          if (tok_.kind != Tok::Ident) fail();
          Node* n = make(Op::AliasField, t.pos);
          // The area number is stored as text, so 1->FNAME gives the same kind of node as a named
          // alias.
          n->alias = std::to_string(static_cast<int>(t.num));
          n->name = tok_.text;
          advance(false);
          return n;
        }
        Node* n = make(Op::Const, t.pos);
        n->constant = Value::num(t.num, -1, t.decimals);
        return n;
      }
      case Tok::String: {
        advance(false);
        Node* n = make(Op::Const, t.pos);
        n->constant = Value::chr(t.text);
        return n;
      }
      case Tok::True:
      case Tok::False: {
        advance(false);
        Node* n = make(Op::Const, t.pos);
        n->constant = Value::logic(t.kind == Tok::True);
        return n;
      }
      case Tok::LParen: {
        advance(true);
        // Grouping shows in the shape of the tree alone. Starting again at assignment() lets (A :=
        // 1) serve as an operand.
        Node* n = assignment();
        expect(Tok::RParen, false);
        return n;
      }
      case Tok::LBrace: {
        advance(true);
        Node* n = make(Op::ArrayLit, t.pos);
        // {} gives an array literal without kids. A comma must be followed by an element, so {1,}
        // fails, unlike an omitted argument in call().
        if (tok_.kind != Tok::RBrace) {
          n->kids.push_back(assignment());
          while (tok_.kind == Tok::Comma) {
            advance(true);
            n->kids.push_back(assignment());
          }
        }
        expect(Tok::RBrace, false);
        return n;
      }
      case Tok::Amp: return macro(t.pos);
      case Tok::Ident: return identifier();
      default: fail();
    }
  }

  // &name, &name. (the point ends the name), &name.suffix, &(expression).
  Node* macro(int pos) {
    // With "&" as the current token the lexer stands right behind it, and the name is read from
    // the raw characters. A blank in between, as in "& X", is therefore an error.
    size_t i = lex_.offset();
    std::string_view s = lex_.src();
    if (i < s.size() && s[i] == '(') {
      advance(true);  // the "("
      advance(true);
      Node* n = make(Op::MacroExpr, pos);
      n->kids = {assignment()};
      expect(Tok::RParen, false);
      return n;
    }
    if (i >= s.size() || !identStart(s[i])) fail();
    size_t st = i;
    while (i < s.size() && identChar(s[i])) ++i;
    Node* n = make(Op::Macro, pos);
    n->name = MemVars::normalize(s.substr(st, i - st));
    // In &N.X the point ends the name N and X becomes the suffix; in &N. the suffix stays empty.
    if (endsMacroName(s, i)) {
      ++i;
      size_t ss = i;
      while (i < s.size() && identChar(s[i])) ++i;
      n->suffix = std::string(s.substr(ss, i - ss));
    }
    // Another macro glued on: the whole name is built when it runs.
    if (macroAt(s, i)) return glued(n, static_cast<size_t>(pos));
    // The name was read behind the lexer's back, so the lexer is moved past it before the next
    // token is fetched.
    lex_.seek(i);
    advance(false);
    return n;
  }

  // A point at `i` ends a macro name, unless it begins a dot-operator such
  // as .AND. (then it belongs to that).
  static bool endsMacroName(std::string_view s, size_t i) {
    if (i >= s.size() || s[i] != '.') return false;
    // Five characters are enough for the longest operator. In &A.AND.B the point belongs to .AND.,
    // so the macro name is A without a suffix.
    std::string rest = upper(s.substr(i, 5));
    return !(rest.rfind(".AND.", 0) == 0 || rest.rfind(".OR.", 0) == 0 ||
             rest.rfind(".NOT.", 0) == 0);
  }
  static bool macroAt(std::string_view s, size_t i) {
    return i + 1 < s.size() && s[i] == '&' && identStart(s[i + 1]);
  }

  // A name made of letters and macros with nothing between them (C_&X,
  // &A.&B, F&N.X), from `start` in the text: kept whole in the node and
  // expanded when it runs.
  Node* glued(Node* n, size_t start) {
    // Scans again from the start of the name, since letters or macros already passed belong to it
    // too. F&N.X is taken as F, then &N with its point, then X, and stops at the first character
    // that fits neither.
    std::string_view s = lex_.src();
    size_t i = start;
    for (;;) {
      if (i < s.size() && identChar(s[i])) {
        ++i;
      } else if (macroAt(s, i)) {
        ++i;
        while (i < s.size() && identChar(s[i])) ++i;
        if (endsMacroName(s, i)) ++i;
      } else {
        break;
      }
    }
    n->op = Op::Macro;
    n->glued = true;
    // macro() may already have filled in name and suffix. A glued node has no name, and its suffix
    // holds the source text of the whole run instead of the part after a point.
    n->name.clear();
    n->suffix = std::string(s.substr(start, i - start));
    lex_.seek(i);
    advance(false);
    return n;
  }

  Node* identifier() {
    Token t = tok_;
    // Checked before advancing, because the next token would hide whether blanks came between:
    // C_&X is one name, C_ &X is not.
    if (macroAt(lex_.src(), lex_.offset()))
      return glued(make(Op::Macro, t.pos), static_cast<size_t>(t.pos));
    advance(false);
    if (tok_.kind == Tok::LParen) return call(t);
    if (tok_.kind == Tok::Arrow) {
      advance(true);
      if (tok_.kind != Tok::Ident) fail();
      Token f = tok_;
      advance(false);
      Node* n;
      // These prefixes are fixed words, so an alias of the same spelling cannot be reached by name
      // here.
      if (t.text == "M" || t.text == "MEMVAR") {
        n = make(Op::Memvar, t.pos);
        n->name = MemVars::normalize(f.text);
      } else if (t.text == "FIELD" || t.text == "_FIELD") {
        n = make(Op::Field, t.pos);
        n->name = f.text;
      } else {
        n = make(Op::AliasField, t.pos);
        n->alias = t.text;
        n->name = f.text;
      }
      return n;
    }
    // Whether a bare name is a field or a memory variable is not settled by the parser.
    Node* n = make(Op::Name, t.pos);
    n->name = t.text;
    return n;
  }

  // Takes the token of the function's name, with "(" as the current token.
  Node* call(const Token& t) {
    advance(true);  // past "("
    std::vector<Node*> args;
    bool refArgs = false;
    if (tok_.kind != Tok::RParen) {
      for (;;) {
        // Seeing ")" here means a comma came just before it, so a trailing comma also adds an
        // argument: F(,2) and F(1,) both have two.
        if (tok_.kind == Tok::Comma || tok_.kind == Tok::RParen) {
          // An omitted argument in the middle: NIL.
          Node* nil = make(Op::Const, tok_.pos);
          args.push_back(nil);
        } else if (tok_.kind == Tok::At) {
          advance(true);
          // Only a bare name can be passed by reference; @A[1] gets past this check but fails at
          // the "[" that follows.
          if (tok_.kind != Tok::Ident) fail();
          Node* r = make(Op::Ref, tok_.pos);
          r->name = MemVars::normalize(tok_.text);
          advance(false);
          args.push_back(r);
          refArgs = true;
        } else {
          args.push_back(assignment());
        }
        if (tok_.kind == Tok::Comma) {
          advance(true);
          continue;
        }
        break;
      }
    }
    expect(Tok::RParen, false);
    // Turned into a node of its own before the registry is asked, so a registered function of
    // either name is not looked up from here. Exactly three operands are required.
    if (t.text == "IIF" || t.text == "IF") {
      if (args.size() != 3) fail();
      Node* n = make(Op::Iif, t.pos);
      n->kids = std::move(args);
      return n;
    }
    Node* n = make(Op::Call, t.pos);
    n->name = t.text;
    n->kids = std::move(args);
    n->refArgs = refArgs;
    // An unknown function is not a syntax error: the call keeps a null pointer and its name, and
    // the flags tell users of the compiled expression what kind of calls it holds.
    n->fn = reg_ ? reg_->find(t.text) : nullptr;
    if (!n->fn) out_.hasUnknownCall = true;
    else if (!n->fn->builtin) out_.hasProgramCall = true;
    return n;
  }

  Lexer lex_;
  std::string_view text_;
  const Registry* reg_;
  int maxNesting_;
  CompiledExpr& out_;
  Token tok_;
  int depth_ = 0;
};

// Gives every node a result slot and every call its argument slots.
// A tree deeper than kMaxTreeDepth (a chain of thousands of operators) is
// refused so that evaluation cannot exhaust the stack.
constexpr int kMaxTreeDepth = 1000;

// An argument of a call leaves its result in the call's argument slot where
// it would leave it in a slot of its own (a field read, an operator, another
// call), so the call copies no value; a constant or a variable is copied in.
void assignSlots(Node* n, int& next, int depth, int& maxDepth, std::string_view text,
                 int slot = -1) {
  // The root has depth 0 and a chain of operators leans left, so 1000 additions put the first
  // operand at depth 1000 and pass, while 1001 are refused. The check also bounds this function's
  // own recursion.
  if (depth > kMaxTreeDepth) syntaxError(text, n->pos);
  maxDepth = std::max(maxDepth, depth);
  // A slot passed in belongs to the enclosing call; without one the node takes the next free
  // number.
  n->slot = slot >= 0 ? slot : next++;
  if (n->op == Op::Call) {
    n->argBase = next;
    // The argument slots are reserved as one block before descending, so they stay adjacent. For
    // F(A, G(B)): F gets slot 0 and arguments 1 to 2, A slot 1, G slot 2 with its argument at 3, B
    // slot 3, four slots in total.
    next += static_cast<int>(n->kids.size());
    for (size_t i = 0; i < n->kids.size(); ++i)
      assignSlots(n->kids[i], next, depth + 1, maxDepth, text, n->argBase + int(i));
    return;
  }
  for (Node* k : n->kids) assignSlots(k, next, depth + 1, maxDepth, text);
}

}  // namespace

// Fills `out` from the text: first the tree, then the slots, which need the finished tree. A
// syntax error is thrown from the middle of this, leaving `out` partly filled.
void parseExpression(std::string_view text, const Registry* reg, int maxNesting,
                     CompiledExpr& out) {
  out.text = std::string(text);
  // A blank text is not an expression.
  Parser p(text, reg, maxNesting, out);
  out.root = p.parseAll();
  int next = 0;
  int maxDepth = 0;
  assignSlots(out.root, next, 0, maxDepth, text);
  out.treeDepth = maxDepth;
  out.nslots = next;
  // Gives the frame one entry for each slot number handed out, so the slots in the nodes are valid
  // indexes into it.
  out.frame.resize(static_cast<size_t>(next));
  // The type is recorded when the whole expression is one constant, such as "ABC" or -5; for other
  // expressions the field is left alone.
  if (out.root->op == Op::Const) out.staticType = out.root->constant.typeLetter();
}

}  // namespace xbase
