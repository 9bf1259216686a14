// Modal yes/no questions through the web view's own confirmation dialog.
export function ask(question: string): boolean {
  return window.confirm(question) === true;
}
