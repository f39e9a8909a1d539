export function flatParagraph(text: string, style?: string): string
export function flatHeading(level: number, text: string): string
export function flatDocument(body: string[]): string
export const NOVELLA: { book: [string, string, string]; copyright: string; body: string[]; document(paragraphs?: number): string }
