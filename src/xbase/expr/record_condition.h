// RecordCondition: a condition compiled to test record bytes directly.
//
// A condition scan's threads test every record of a table against one
// condition. The parts of it that compare fields of the table with each
// other or with values that stay the same through the scan (constants, and
// pure calls of constants, worked out once), joined by .AND., .OR. and
// .NOT., are compiled into a small tree that reads the fields from the
// record bytes and compares them without building values. Any other part
// is handed to the evaluator for each record. The answers are the
// evaluator's: a part whose types would raise an error is not compiled, so
// the evaluator raises it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "xbase/expr/evaluator.h"
#include "xbase/value.h"

namespace xbase {

struct Node;

class RecordCondition {
 public:
  // A field of the table as the record bytes hold it.
  struct Field {
    char type = 'C';
    int width = 0, decimals = 0, offset = -1;
  };
  // The field a name of the condition stands for (Name, FIELD-> or the
  // table's alias); false when it is none of the table's fields.
  using FieldOf = std::function<bool(const Node& n, Field* out)>;

  // Compiles `e` for records of the table `fields` describes, with `ev`
  // (whose tables stand on the record being tested) for the parts it does
  // not compile and to work out the constant ones. Null when nothing of
  // the condition would be compiled: the evaluator then tests it whole.
  static std::unique_ptr<RecordCondition> compile(const Expr& e, Evaluator& ev,
                                                  const FieldOf& fieldOf, bool exact);
  ~RecordCondition();

  // The condition for the record at `rec` (the evaluator's tables must
  // stand on it for the parts handed to the evaluator).
  bool test(const char* rec) const;

  struct Part;

 private:
  RecordCondition() = default;
  Expr e_;
  Evaluator* ev_ = nullptr;
  bool exact_ = false;
  std::vector<std::unique_ptr<Part>> parts_;
  const Part* root_ = nullptr;
  bool run(const Part& p, const char* rec) const;
  const Part* build(const Node* n, const FieldOf& fieldOf);
  struct Operand;
  bool operand(const Node* n, const FieldOf& fieldOf, Operand& out);
};

}  // namespace xbase
