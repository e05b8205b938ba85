#pragma once
// The task that prints a document built by the document dialogs.

#include <memory>

#include "component/vorkdocs/vork_document.h"
#include "component/vorkdocs/vork_template.h"
#include "service/kalvimo/vorkel_task.h"

namespace kalvimo {

// Owns the document and its template and frees them with the task; both
// must be given (std::invalid_argument otherwise).
class TOperDocumentTask : public TInfoLastDocTask {
 public:
  TOperDocumentTask(std::unique_ptr<vorkdocs::TVorkDocument> document,
                    std::unique_ptr<vorkdocs::TVorkTemplate> docTemplate);
  ~TOperDocumentTask() override;

  const vorkdocs::TVorkDocument& Document() const noexcept { return *document_; }
  const vorkdocs::TVorkTemplate& Template() const noexcept { return *template_; }

  // The template prints the document on the task's component.
  void Operate() override;
  // The last-document lines when the register reports them quickly.
  void ShowResult(IKalvimoConsole& console) override;

 private:
  std::unique_ptr<vorkdocs::TVorkDocument> document_;
  std::unique_ptr<vorkdocs::TVorkTemplate> template_;
};

}  // namespace kalvimo
