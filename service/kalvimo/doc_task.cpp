/*
 * Runs a template over a document on a register component, then shows the last-document lines
 * where the driver can supply them quickly.
 */
#include "service/kalvimo/doc_task.h"

#include <stdexcept>

#include "component/vorkdocs/vork_register.h"

namespace kalvimo {

TOperDocumentTask::TOperDocumentTask(std::unique_ptr<vorkdocs::TVorkDocument> document,
                                     std::unique_ptr<vorkdocs::TVorkTemplate> docTemplate)
    : document_(std::move(document)), template_(std::move(docTemplate)) {
  // The members are tested because the moved-from parameters are already empty. Throwing here
  // still frees whichever of the two was given.
  if (!document_ || !template_)
    throw std::invalid_argument("a document task needs a document and a template");
}

TOperDocumentTask::~TOperDocumentTask() = default;

void TOperDocumentTask::Operate() {
  vorkdocs::TVorkelFPrtRegister component(Drv());
  template_->Print(component, *document_);
}

void TOperDocumentTask::ShowResult(IKalvimoConsole& console) {
  if (Drv().CapQuickInfoQuering()) TInfoLastDocTask::ShowResult(console);
}

}  // namespace kalvimo
