// A generated text saved through the web view's download: a temporary link to a blob, clicked
// once. The blob's address is released after `revokeAfterMs` (at once when 0).

export function saveTextFile(name: string, text: string, type: string, revokeAfterMs = 0): void {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
  if (revokeAfterMs > 0) setTimeout(() => URL.revokeObjectURL(url), revokeAfterMs);
  else URL.revokeObjectURL(url);
}
