// The style and the script of the report page, which every page carries
// inline, as the page writer puts them in.
#ifndef MOXTRACE_TOOLS_REPORT_PAGEASSETS_H_
#define MOXTRACE_TOOLS_REPORT_PAGEASSETS_H_

namespace moxtrace::tools {

extern const char kPageStyle[];
extern const char kPageScript[];

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_REPORT_PAGEASSETS_H_
