#pragma once

// About 450 words of ordinary Spanish prose, laid out by the benchmark as a dense screen.
inline constexpr const char* kSpanishText = R"(
El pueblo se despertaba despacio cuando la panadera abrió la persiana de su tienda y dejó
salir el olor del pan recién hecho. En la plaza, dos niños perseguían a un perro que llevaba
una zapatilla en la boca, mientras el señor Martínez, sentado en el banco de siempre, leía el
periódico con las gafas en la punta de la nariz. Nadie tenía prisa aquella mañana de otoño.
Las hojas amarillas del castaño cubrían la acera y crujían bajo los pasos de quienes iban al
mercado. Allí, entre cajas de tomates, pimientos y manzanas, la vecina del tercero discutía
con el frutero sobre el precio de las uvas. Él juraba que eran las mejores de la comarca; ella
respondía que el año pasado también lo había dicho y que la mitad estaban ácidas. Al final,
como todas las semanas, se llevó dos kilos y una sonrisa. Más arriba, en la calle de la
iglesia, el cartero repartía cartas y paquetes con una paciencia admirable. Conocía a todos los
vecinos por su nombre y sabía quién esperaba noticias de lejos. A la señora Pilar le entregó
una postal de su nieta, que estudiaba en Salamanca y escribía cada mes sin falta. La abuela la
leyó allí mismo, en la puerta, y después la guardó en el bolsillo del delantal como si fuera un
tesoro. Cerca del mediodía, el sol calentaba las piedras de la fuente y los gatos buscaban la
sombra de los portales. En el bar de la esquina, el camarero servía cafés, tostadas con aceite
y zumos de naranja a los primeros clientes del día. Se hablaba del partido del domingo, de la
lluvia que no terminaba de llegar y de la fiesta mayor, que este año prometía ser la más
animada de la década. El ayuntamiento había contratado una orquesta de la capital, y los jóvenes
ya ensayaban los bailes en el patio del colegio. Por la tarde, el viento cambió de dirección y
trajo nubes grises desde las montañas. Los labradores miraron al cielo con esperanza, porque
los campos necesitaban agua después de un verano tan seco. Cuando cayeron las primeras gotas,
algunos salieron a la calle solo para sentirlas en la cara. La maestra suspendió la clase de
gimnasia y propuso a sus alumnos escribir una redacción sobre la lluvia. Uno de ellos, el más
callado del grupo, escribió que el agua sonaba como mil dedos tocando un tambor muy pequeño, y la
maestra decidió leerlo en voz alta al día siguiente. Al anochecer, las farolas se encendieron una
tras otra a lo largo de la avenida. Las familias cenaban con las ventanas abiertas y se oían
risas, platos y alguna canción antigua en la radio.
)";
