export function paragraph(text: string): string
export function minimalDocx(options?: { body?: string; core?: string; extra?: Record<string, string | Uint8Array> }): Promise<Uint8Array>
export function withDeclaredSizes(bytes: Uint8Array, size?: number, name?: string): Uint8Array
export function bombDocx(bytes: number): Promise<Uint8Array>
export function pictureParagraph(id?: string): string
export function pictureDocx(options: { pictureBytes: number; places: number; body?: string; noise?: boolean }): Promise<Uint8Array>
