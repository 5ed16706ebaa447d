// Turns a picked image into the avatar's upload: the largest centred square, scaled to `side`
// pixels and encoded as JPEG, as the byte list the avatar command takes. Loaded on first use.

export type SquareImage = { imageBytes: number[]; mimeType: "image/jpeg"; fileName: "avatar.jpg" };

export async function resizeImageToSquare(file: Blob, side = 256, quality = 0.85): Promise<SquareImage> {
  const bitmap = await createImageBitmap(file);
  const crop = Math.min(bitmap.width, bitmap.height);
  const canvas = document.createElement("canvas");
  canvas.width = side;
  canvas.height = side;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("Canvas 2D no disponible");
  context.drawImage(bitmap, (bitmap.width - crop) / 2, (bitmap.height - crop) / 2, crop, crop, 0, 0, side, side);
  const jpeg = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/jpeg", quality));
  if (!jpeg) throw new Error("Error generando JPEG");
  return { imageBytes: Array.from(new Uint8Array(await jpeg.arrayBuffer())), mimeType: "image/jpeg", fileName: "avatar.jpg" };
}
