import type { Editor } from '@tiptap/core'

// The view writes style attributes through the style object (so that a content-security policy
// does not block them), and the browser then serialises them with a trailing semicolon. Stored
// chapters use the plain forms "text-align: center" and "font-variant: small-caps".
export function normalizeStyleAttributes(html: string): string {
  return html.replace(/ style="([^"]*?);\s*"/g, ' style="$1"')
}

// The chapter's stored HTML for the editor's current document.
export function chapterHtml(editor: Editor): string {
  return normalizeStyleAttributes(editor.getHTML())
}
