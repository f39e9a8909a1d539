// A manuscript refused for its size or shape: its message is shown to the author as it is.
export class ImportRefusal extends Error {
  constructor(message: string) {
    super(message)
    this.name = 'ImportRefusal'
  }
}
