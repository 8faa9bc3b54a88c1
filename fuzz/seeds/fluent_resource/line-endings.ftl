a = x

   
b=y   

